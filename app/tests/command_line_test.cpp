/*
 * Runs AnswerCommandLine on argument lists and checks its return value together with the text it
 * writes to the given stream. Each row of the table is one command line; the separate test covers
 * what a row's substring search cannot, such as the version output being exactly VersionLine() and
 * a newline.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

struct Case {
  const char* name;
  std::vector<const char*> args;  // after the program name
  bool goOn;
  const char* printed;  // a piece of what is printed; "" for nothing
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// It makes a failing row show up by its name.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, AnswersItsOwnOptionsAndLeavesTheRestToTheToolkit) {
  // No null pointer closes the list, so the count passed along is its only end.
  std::vector<const char*> argv{"veltor1"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  std::ostringstream out;
  EXPECT_EQ(AnswerCommandLine(static_cast<int>(argv.size()), argv.data(), out), GetParam().goOn);
  // Searching for an empty string succeeds at position 0 of any output, so a row that expects
  // silence needs the exact comparison.
  if (*GetParam().printed == '\0') {
    EXPECT_EQ(out.str(), "");
  } else {
    EXPECT_NE(out.str().find(GetParam().printed), std::string::npos) << out.str();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(Case{"NoArguments", {}, true, ""},
                      Case{"QtOptionsPassThrough", {"-platform", "offscreen"}, true, ""},
                      Case{"Help", {"--help"}, false, "Usage: veltor1"},
                      Case{"ShortHelp", {"-h"}, false, "comport1.ini"},
                      Case{"HelpAfterQtOptions", {"-style", "fusion", "--help"}, false, "--version"},
                      Case{"Version", {"--version"}, false, "veltor1 (serialtester) " SERIALTESTER_VERSION "\n"},
                      Case{"FirstOptionWins", {"--version", "--help"}, false, "serialtester"}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(CommandLineTest, HelpIsPrintedAloneAndTheVersionOnOneLine) {
  const char* help[] = {"veltor1", "--help", "--version"};
  std::ostringstream out;
  AnswerCommandLine(3, help, out);
  EXPECT_EQ(out.str().find("serialtester 0"), std::string::npos);
  EXPECT_EQ(out.str().back(), '\n');

  const char* version[] = {"veltor1", "--version"};
  std::ostringstream line;
  AnswerCommandLine(2, version, line);
  EXPECT_EQ(line.str(), std::string(VersionLine()) + "\n");
}

}  // namespace
}  // namespace app
