/*
 * Drives a Framer with hand-made instants and compares the records it completes. Most cases are
 * rows of a table: each step is played in order into one output vector, and the records are then
 * rendered as short strings, so that a mismatch prints readably. The two tests after the table
 * cover the size limit and the two clocks, which the strings do not show.
 */
#include "monitor/framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monitor {
namespace {

constexpr int64_t kGap = 10000;  // 10 ms
constexpr int64_t kWallBase = 1'700'000'000'000'000;

// One step of a case: bytes received or sent, an event, or the clock's tick.
struct Step {
  char what;  // 'r' received, 's' sent, 'e' event, 't' tick, 'f' flush
  // Microseconds after the case's start; a flush takes no time, so its value is unused.
  int64_t at;
  // For an event step this holds the line's level instead: "on" is true, anything else false.
  std::string bytes;
  LineEvent event = LineEvent::Open;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  // Each record as "<direction letter><since open>:<bytes or event words>".
  std::vector<std::string> records;
};

std::string Describe(const Record& r) {
  const char letter = r.direction == Direction::Sent ? 's' : r.direction == Direction::Received ? 'r' : 'e';
  return letter + std::to_string(r.sinceOpenMicros) + ":" +
         (r.direction == Direction::Event ? EventWords(r.event, r.on) : r.bytes);
}

class FramerCases : public ::testing::TestWithParam<Case> {};

TEST_P(FramerCases, CutsRecordsAsTheTableSays) {
  Framer framer(kGap);
  std::vector<Record> out;
  for (const Step& step : GetParam().steps) {
    // The two clocks start from different bases, so a record timed by the wrong one gives a wildly
    // different number.
    const Instant now{kWallBase + step.at, 5'000'000 + step.at};
    switch (step.what) {
      case 'r': framer.Received(step.bytes, now, out); break;
      case 's': framer.Sent(step.bytes, now, out); break;
      case 'e': framer.Event(step.event, step.bytes == "on", now, out); break;
      case 't': framer.Tick(now, out); break;
      case 'f': framer.Flush(out); break;
    }
  }
  std::vector<std::string> got;
  for (const Record& r : out) got.push_back(Describe(r));
  EXPECT_EQ(got, GetParam().records);
}

// The gap is inclusive: 10000 after the last byte still joins, 10001 splits. Cases ending in a
// flush bring out the received record still waiting; TickWithinGapKeepsWaiting omits it, so its
// record stays inside the framer and the list is empty. Without an open event, relative time
// counts from the first step.
INSTANTIATE_TEST_SUITE_P(
    Table, FramerCases,
    ::testing::Values(
        Case{"WithinGapJoins", {{'r', 0, "AB"}, {'r', 10000, "CD"}, {'f', 0, ""}}, {"r0:ABCD"}},
        Case{"PastGapSplits", {{'r', 0, "AB"}, {'r', 10001, "CD"}, {'f', 0, ""}}, {"r0:AB", "r10001:CD"}},
        Case{"GapCountsFromLastByte",
             {{'r', 0, "A"}, {'r', 9000, "B"}, {'r', 18000, "C"}, {'f', 0, ""}}, {"r0:ABC"}},
        Case{"TickWithinGapKeepsWaiting", {{'r', 0, "A"}, {'t', 10000, ""}}, {}},
        Case{"TickPastGapCompletes", {{'r', 0, "A"}, {'t', 10001, ""}}, {"r0:A"}},
        Case{"EachWriteIsOneRecord", {{'s', 0, "AT"}, {'s', 1, "Z"}}, {"s0:AT", "s1:Z"}},
        Case{"WriteClosesReceivedFirst",
             {{'r', 0, "OK"}, {'s', 100, "AT"}, {'r', 200, "X"}, {'f', 0, ""}}, {"r0:OK", "s100:AT", "r200:X"}},
        Case{"EventClosesReceivedFirst",
             {{'r', 0, "A"}, {'e', 50, "on", LineEvent::Dsr}, {'r', 60, "B"}, {'f', 0, ""}},
             {"r0:A", "e50:DSR on", "r60:B"}},
        Case{"EmptyBytesMakeNoRecord", {{'r', 0, ""}, {'s', 0, ""}, {'f', 0, ""}}, {}},
        Case{"OpenRestartsTheRelativeClock",
             {{'e', 0, "", LineEvent::Open}, {'r', 700, "A"}, {'e', 900, "", LineEvent::Close},
              {'e', 2000, "", LineEvent::Open}, {'s', 2500, "B"}},
             {"e0:open", "r700:A", "e900:close", "e0:open", "s500:B"}}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

TEST(Framer, AStreamWithoutPausesIsCutAtTheLargestRecord) {
  Framer framer(kGap);
  std::vector<Record> out;
  const std::string chunk(3000, 'x');
  for (int i = 0; i < 3; ++i) framer.Received(chunk, {i, i}, out);  // 9000 bytes, never idle
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].bytes.size(), Framer::kMaxRecordBytes);
  EXPECT_EQ(out[1].bytes.size(), Framer::kMaxRecordBytes);
  // The second record's first byte arrived in the second chunk, so it carries that chunk's time
  // and not the time of the first.
  EXPECT_EQ(out[1].sinceOpenMicros, 1);
  framer.Flush(out);
  EXPECT_EQ(out[2].bytes.size(), 9000 - 2 * Framer::kMaxRecordBytes);
}

TEST(Framer, RelativeTimeIsCorrectAfterAReopen) {
  // The wall clock stays absolute while the relative one restarts.
  Framer framer(kGap);
  std::vector<Record> out;
  framer.Event(LineEvent::Open, false, {100, 1000}, out);
  // The second open moves the relative zero to monotonic 6000, so the write at 6100 reads 100;
  // counted from the first open it would read 5100.
  framer.Event(LineEvent::Open, false, {5100, 6000}, out);
  framer.Sent("x", {5200, 6100}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].wallMicros, 5200);
  EXPECT_EQ(out[2].sinceOpenMicros, 100);
}

}  // namespace
}  // namespace monitor
