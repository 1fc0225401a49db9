/*
 * Checks the rules for reading and writing values in INI text, on fixed tables and on random
 * texts. The tables fix what a given text means. The random tests then hold the three ways of
 * reading a value (a single call, a finder fed in pieces, a parsed document) to the same answer.
 * Writes are checked by comparing the new text and by reading the value back. The random tests use
 * fixed seeds, so a failing round comes up again on the next run.
 */
#include "toolkit/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace toolkit::ini {
namespace {

using namespace std::string_literals;

TEST(IniFindValue, FollowsProfileRules) {
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string> expected;  // of key "Port" in section "ComPort1"
  } cases[] = {
      {"plain", "[ComPort1]\nPort=COM3\n", "COM3"},
      {"names ignore case", "[comport1]\nPORT=COM3\n", "COM3"},
      {"blanks around names and value", "  [ ComPort1 ]  \n  Port \t=  COM3 \t\n", "COM3"},
      {"blanks inside a value stay", "[ComPort1]\nPort= a \tb \n", "a \tb"},
      {"CRLF line ends", "[ComPort1]\r\nBaudRate=9600\r\nPort=COM3\r\n", "COM3"},
      {"no line end at the end", "[ComPort1]\nPort=COM3", "COM3"},
      {"empty value", "[ComPort1]\nPort=\n", ""},
      {"missing key", "[ComPort1]\nBaudRate=9600\n", std::nullopt},
      {"missing section", "[ComPort2]\nPort=COM3\n", std::nullopt},
      {"key before any section", "Port=COM9\n[ComPort1]\n", std::nullopt},
      {"commented out", "[ComPort1]\n;Port=COM9\n", std::nullopt},
      {"first of duplicate keys", "[ComPort1]\nPort=COM3\nPort=COM4\n", "COM3"},
      {"only the first of duplicate sections", "[ComPort1]\nX=1\n[ComPort1]\nPort=COM4\n", std::nullopt},
      {"the next section ends it", "[ComPort1]\n[Other]\nPort=COM4\n", std::nullopt},
      {"an unclosed bracket is no section", "[ComPort1]\n[Other\nPort=COM4\n", "COM4"},
      {"a longer name does not match", "[ComPort10]\nPort=COM4\n[ComPort1]\nPorts=1\n", std::nullopt},
      {"inner blanks must match", "[Com Port1]\nPort=COM4\n", std::nullopt},
      {"cut at NUL", "[ComPort1]\nPort=CO\0M3\n"s, "CO"},
      {"NUL elsewhere is harmless", "\0\0\n[ComPort1]\nX\0=1\nPort=COM3\n"s, "COM3"},
      {"equals sign in the value", "[ComPort1]\nPort=a=b\n", "a=b"},
      {"line without equals sign", "[ComPort1]\nPort\nPort=COM3\n", "COM3"},
      {"a lone CR is no line end", "[ComPort1]\rPort=COM3\n", std::nullopt},
  };
  // Each row goes through both readers, the streaming one and the parsed document, so a rule
  // changed in one of them alone fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(FindValue(c.text, "ComPort1", "Port"), c.expected) << c.what;
    EXPECT_EQ(Document(c.text).Find("ComPort1", "Port"), c.expected) << c.what << " (whole text parsed)";
  }
}

TEST(IniFindValue, CutsLongValuesAndSurvivesHugeLines) {
  const std::string huge(200 * 1024, 'x');
  // Neither the long line without an equals sign, nor the long section name, nor the long key may
  // upset what follows. The second [ComPort1] and the first both lack Port, so that lookup finds
  // nothing, while Port in [S] must still be reached behind some 800 KiB of filler.
  const std::string text = "[ComPort1]\n" + huge + "\n[" + huge + "]\n" + huge + "=" + huge +
                           "\n[ComPort1]\n[S]\nPort=" + std::string(3000, 'v') + "   \n";
  EXPECT_EQ(FindValue(text, "ComPort1", "Port"), std::nullopt);
  // The 3000 letters are cut to the limit; the three blanks after them are not part of the value.
  EXPECT_EQ(FindValue(text, "S", "Port"), std::string(kMaxValueLength, 'v'));
  // Blanks inside a value count toward the limit too.
  EXPECT_EQ(FindValue("[S]\nk=a" + std::string(5000, ' ') + "b\n", "S", "k"), "a" + std::string(2046, ' '));
  const Document document(text);
  EXPECT_EQ(document.Find("ComPort1", "Port"), std::nullopt);
  EXPECT_EQ(document.Find("S", "Port"), std::string(kMaxValueLength, 'v'));
  // The b after the 5000 blanks makes them inner blanks, so they are not trimmed. The cut then
  // falls among them, and the result ends in blanks: one letter and 2046 blanks, 2047 characters
  // in all.
  EXPECT_EQ(Document("[S]\nk=a" + std::string(5000, ' ') + "b\n").Find("S", "k"), "a" + std::string(2046, ' '));
}

TEST(IniFindValue, GivesTheSameResultWhateverTheChunking) {
  std::mt19937 rng(7);
  // The s suffix keeps the NUL and the letters behind it; a plain literal would end at the NUL and
  // leave no letters to form the names s and k. So few characters make headers, keys and comments
  // turn up often by chance.
  const std::string alphabet = "[]=;\n\r \t\0aAkKsS"s;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 200);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    const auto whole = FindValue(text, "s", "k");
    ValueFinder finder("s", "k");
    // Pieces of 1 to 7 bytes split names, values and CRLF pairs at arbitrary places. The last
    // piece may reach past the end, which substr shortens. Feeding stops as soon as the finder is
    // done.
    for (size_t pos = 0; pos < text.size() && !finder.Done();) {
      const size_t n = 1 + rng() % 7;
      finder.Feed(std::string_view(text).substr(pos, n));
      pos += n;
    }
    // A last line without a line end is complete only once the finder knows that no more text
    // comes. An empty text gets no Feed at all, just this call.
    finder.Finish();
    ASSERT_EQ(finder.Result(), whole) << testing::PrintToString(text);
  }
}

// The parsed document must answer exactly as the streamed read of its text,
// before and after any run of writes, for names with blanks, case and
// brackets too.
TEST(IniDocument, AnswersAsTheStreamedReadAfterEveryWrite) {
  std::mt19937 rng(11);
  const std::string alphabet = "[]=;\n\r \t\0aAkKsS"s;
  // Some of these names can never be written, such as "k=k" or "s]", so that lookups of them and
  // refused writes are covered as well.
  const std::string names[] = {"s", "S", "k", "K", "a", "", " s", "s ", "s s", "k\tk", "sa", "[s", "s]", "k=k"};
  const std::string values[] = {"", "v", "v \tv", "=;[]"};
  auto random = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t length = random(160);
    for (size_t i = 0; i < length; ++i) text += alphabet[random(alphabet.size())];
    Document document(text);
    // Each pass first compares all 14 x 14 name pairs on the current state, then tries one write.
    // Pass 0 therefore checks the freshly parsed text, and the later passes check what the writes
    // before them left.
    for (int write = 0; write <= 4; ++write) {
      const std::string now = document.Text();
      if (write == 0) {
        // Parsing must lose nothing: until a write, the document gives back its text byte for
        // byte, broken lines included.
        ASSERT_EQ(now, text);
      }
      for (const auto& section : names)
        for (const auto& key : names)
          ASSERT_EQ(document.Find(section, key), FindValue(now, section, key))
              << testing::PrintToString(now) << " [" << section << "] " << key;
      const std::string& section = names[random(std::size(names))];
      const std::string& key = names[random(std::size(names))];
      const std::string& value = values[random(std::size(values))];
      try {
        // CheckWritable decides which outcome is expected: whatever it refuses, Set must refuse
        // too, and whatever it lets through, Set must store.
        CheckWritable(section, key, value);
      } catch (const std::invalid_argument&) {
        EXPECT_THROW(document.Set(section, key, value), std::invalid_argument);
        EXPECT_EQ(document.Text(), now) << "a refused write changes nothing";
        continue;
      }
      document.Set(section, key, value);
      EXPECT_EQ(document.Text(), WithValue(now, section, key, value)) << "as one write to the text";
      EXPECT_EQ(document.Find(section, key), value);
    }
  }
}

// A replaced line is written anew as a whole: "  port = COM1  " becomes "Port=COM7", losing its
// indent and old spelling, while the header [COMPORT1] stays as it was. A last line without a line
// end gets one first, in the file's own style: "[A]\r\nk=1" grows a CRLF before the new section.
TEST(IniWithValue, ChangesOnlyTheOneKey) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;  // after setting ComPort1/Port to COM7
  } cases[] = {
      {"empty file", "", "[ComPort1]\nPort=COM7\n"},
      {"replace in place, case kept elsewhere",
       "; top\n[other]\nPort=x\n\n[COMPORT1]\n  port = COM1  \nBaudRate=9600\n",
       "; top\n[other]\nPort=x\n\n[COMPORT1]\nPort=COM7\nBaudRate=9600\n"},
      {"CRLF kept on every line",
       "[ComPort1]\r\nPort=COM1\r\nBaudRate=9600\r\n",
       "[ComPort1]\r\nPort=COM7\r\nBaudRate=9600\r\n"},
      {"added after the section's last key, before blank lines and comments",
       "[ComPort1]\nBaudRate=9600\n\n; about B\n[B]\nk=1\n",
       "[ComPort1]\nBaudRate=9600\nPort=COM7\n\n; about B\n[B]\nk=1\n"},
      {"added under an empty section", "[ComPort1]\n[B]\n", "[ComPort1]\nPort=COM7\n[B]\n"},
      {"added at the end without a line end", "[ComPort1]\nBaudRate=9600", "[ComPort1]\nBaudRate=9600\nPort=COM7\n"},
      {"section appended with the file's CRLF", "[A]\r\nk=1", "[A]\r\nk=1\r\n[ComPort1]\r\nPort=COM7\r\n"},
      {"only the first of duplicate sections", "[ComPort1]\n[ComPort1]\nPort=COM1\n",
       "[ComPort1]\nPort=COM7\n[ComPort1]\nPort=COM1\n"},
      {"only the first of duplicate keys", "[ComPort1]\nPort=COM1\nPort=COM2\n", "[ComPort1]\nPort=COM7\nPort=COM2\n"},
      {"garbage lines kept", "\x01\xff\0zz\n[ComPort1]\n"s, "\x01\xff\0zz\n[ComPort1]\nPort=COM7\n"s},
  };
  for (const auto& c : cases) {
    const std::string out = WithValue(c.text, "ComPort1", "Port", "COM7");
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_EQ(FindValue(out, "ComPort1", "Port"), "COM7") << c.what;
  }
}

// A refused name would be read as something else. Key "a=b" with value "v" gives the line a=b=v,
// which reads as key a with value b=v; ";k" would make a comment, and "k " would lose its blank.
TEST(IniCheckWritable, RefusesWhatWouldNotReadBack) {
  const struct {
    std::string section, key, value;
  } refused[] = {
      {"S", "k", "a\nb"},  {"S", "k", "a\rb"},  {"S", "k", "a\0b"s}, {"S\n", "k", "v"},  {"S]", "k", "v"},
      {" S", "k", "v"},    {"S", "", "v"},      {"S", "a=b", "v"},    {"S", ";k", "v"},  {"S", "[k", "v"},
      {"S", "k ", "v"},    {"S", "k\n", "v"},
  };
  for (const auto& r : refused)
    EXPECT_THROW(CheckWritable(r.section, r.key, r.value), std::invalid_argument) << testing::PrintToString(r.key);
  // Semicolons, equals signs and brackets are harmless behind the first equals sign, so values may
  // hold them. An empty section name is accepted too.
  EXPECT_NO_THROW(CheckWritable("", "Port", " spaced ; = [x] "));
}

}  // namespace
}  // namespace toolkit::ini
