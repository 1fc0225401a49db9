// veltor-porttest as a shell runs it: exit codes, the JSON it prints, and its
// errors for bad input, over ptys joined by the fault relay and through
// ser2net.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "comm/tests/net_servers.h"
#include "fault_relay.h"
#include "serial/com_port.h"
#include "toolkit/tests/temp_folder.h"

namespace porttest {
namespace {

using testing::Fault;
using testing::FaultRelay;

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs the program through the shell and collects what it leaves behind. The arguments are pasted
// in unquoted, so the shell splits them at spaces. Without errorsTo, stderr goes to a file in a
// temporary folder and is read back into err; with it, stderr goes to that path and err stays
// empty.
Outcome RunProgram(const std::string& arguments, const std::string& errorsTo = "") {
  toolkit::testing::TempFolder folder;
  const std::string errors = errorsTo.empty() ? std::string(folder / "stderr") : errorsTo;
  // stderr to a file: not a terminal, so no progress line either.
  FILE* pipe = popen((std::string(PORTTEST_PROGRAM) + " " + arguments + " 2>" + errors).c_str(), "r");
  Outcome o;
  char buffer[4096];
  // fread returns 0 at the end of the pipe, which comes when the program closes its stdout.
  // Reading to the end before pclose keeps a long output from blocking the program on a full pipe.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) o.out.append(buffer, n);
  const int status = pclose(pipe);
  // A program ended by a signal has no exit code; it gives -1, which no test here expects.
  o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (errorsTo.empty()) o.err = toolkit::testing::ReadFile(errors);
  return o;
}

TEST(PorttestCli, PassesOnAPtyPairAndReportsRelayFaultsAtTheirOffsets) {
  {
    // A relay with no faults: the same path as below, but it has to pass. The block ends this
    // relay before the damaged one starts.
    FaultRelay relay({}, true);
    ASSERT_TRUE(relay.ok());
    const Outcome o = RunProgram("--json --size 32K --seed 0x1234 " + relay.Path(0) + " --peer " + relay.Path(1));
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\"passed\":true"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"seed\":\"0x0000000000001234\""), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  }
  // The relay counts the bytes it reads from the first pty, so the byte dropped at 100 does not
  // shift the later offsets. All three lie inside the 8K that is sent.
  FaultRelay relay({{100, Fault::Drop}, {2000, Fault::Flip}, {3000, Fault::Add}}, true);
  ASSERT_TRUE(relay.ok());
  const Outcome o = RunProgram("--json --size 8K " + relay.Path(0) + " --peer " + relay.Path(1));
  // Exit 1 is a test that ran to its end and found faults, hence "finished" beside "passed":false;
  // input that is refused gives 2.
  EXPECT_EQ(o.exit, 1) << o.out << o.err;
  for (const char* field : {"\"passed\":false", "\"stop\":\"finished\"", "\"missing\":1,\"first_missing\":100",
                            "\"wrong\":1,\"first_wrong\":2000", "\"extra\":1,\"first_extra\":3000"})
    EXPECT_NE(o.out.find(field), std::string::npos) << field << " in " << o.out;
}

TEST(PorttestCli, ShowsProgressOnlyOnATerminal) {
  // The other tests' stderr is a file, where nothing but errors appears.
  comm::testing::PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  // The slave side of a pty is a terminal to the program, unlike the file RunProgram uses
  // otherwise.
  const Outcome o = RunProgram("--size 64K VCOM1 --peer VCOM2", terminal.slavePath());
  EXPECT_EQ(o.exit, 0);
  const auto shown = terminal.ReadMaster(1 << 20, std::chrono::milliseconds(500));
  const std::string text(shown.begin(), shown.end());
  EXPECT_NE(text.find("bytes received"), std::string::npos) << text;
  // Progress must stay out of stdout, where a caller reads the result.
  EXPECT_EQ(o.out.find("bytes received"), std::string::npos);
}

TEST(PorttestCli, WiringOfTheVirtualPairIsNamedInText) {
  const Outcome o = RunProgram("wiring VCOM1 --peer VCOM2");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("VCOM1: DTR -> DSR, DCD; RTS -> CTS"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Matches: null-modem cable with full handshake"), std::string::npos) << o.out;
}

TEST(PorttestCli, BadInputIsRefusedWithItsReasonAndExitTwo) {
  FaultRelay relay({}, false);
  // Keeps the relay's port open through the whole loop, so that the third case finds it taken.
  serial::TComPort holder(nullptr);
  holder.SetPort(relay.Path(0));
  holder.SetSyncMethod(serial::smNone);
  holder.OpenPort();
  struct Case {
    std::string arguments, message;
  };
  const Case cases[] = {
      {"ttyNoSuchPort", "cannot open ttyNoSuchPort: no such port"},
      {"COM1", "cannot open COM1: no such port"},
      {relay.Path(0), "held by another program"},
      {"--size 0 VCOM1", "--size: must be at least 1 byte"},
      {"--size 2048M VCOM1", "--size: at most"},
      {"--frobnicate VCOM1", "unknown option '--frobnicate'"},
      {"--parity sometimes VCOM1", "--parity:"},
      {"", "no port given"},
  };
  // Each message is matched as a part of stderr, so the wording around it may change. Stdout has
  // to stay empty: a script that reads it never gets half a result.
  for (const Case& c : cases) {
    const Outcome o = RunProgram(c.arguments);
    EXPECT_EQ(o.exit, 2) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.arguments;
  }
}

TEST(PorttestCli, PassesOnAnRfc2217PortThroughSer2net) {
  // One pty that sends back what it receives. The program is given no --peer and tests the port as
  // a loopback, with ser2net between it and the pty.
  FaultRelay loop({}, false);
  ASSERT_TRUE(loop.ok());
  comm::testing::Ser2net server({{"rfc2217", loop.Path(0)}});
  ASSERT_TRUE(server.ok()) << server.Log();
  const Outcome o = RunProgram("--json --size 16K --baud 9600 " + server.Url("rfc2217"));
  EXPECT_EQ(o.exit, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("\"passed\":true"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace porttest
