/*
 * Runs the recorder end to end with a clock that moves only when told: bytes and events go in, and
 * records come out through TakeRecords or into capture files read back from disk. With the time
 * under control, the tests can stand exactly on the gap's edge and predict each log line's time to
 * the microsecond.
 */
#include "monitor/traffic_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "toolkit/tests/temp_folder.h"

namespace monitor {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

// A clock the test moves by hand.
struct ManualClock {
  Instant now{1'000'000'000'000, 0};
  // Both clocks move together, as they do when nobody sets the system time.
  void Advance(int64_t micros) {
    now.wallMicros += micros;
    now.monoMicros += micros;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TrafficRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ManualClock clock;
  // The lambda reads the fixture's clock at each call, so an Advance counts from the next call on.
  TrafficRecorder recorder{10000, [this] { return clock.now; }};
};

TEST_F(TrafficRecorderTest, HandsOverRecordsOnceTheirGapHasPassed) {
  recorder.Received("AB");
  clock.Advance(5000);
  recorder.Received("CD");
  clock.Advance(10000);
  // Exactly 10000 after "CD" the record still waits; one microsecond more completes it. "CD" came
  // 5000 after "AB", so both are one record.
  EXPECT_TRUE(recorder.TakeRecords().empty());
  clock.Advance(1);
  const auto records = recorder.TakeRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].bytes, "ABCD");
  recorder.Sent("x");
  recorder.LineChanged(LineEvent::Cts, true);
  // A write and a line event are complete at once, with no gap to wait for.
  EXPECT_EQ(recorder.TakeRecords().size(), 2u);
}

TEST_F(TrafficRecorderTest, CapturesATextLogAndTheRawBytesAcrossACloseAndReopen) {
  TempFolder dir;
  // A recorder runs one capture at a time, so the raw format gets its own recorder, fed the same
  // calls on the same clock.
  TrafficRecorder raw(10000, [this] { return clock.now; });
  recorder.StartCapture(dir / "log.txt", CaptureFormat::TextLog, TimeFormat::SinceOpen);
  raw.StartCapture(dir / "raw.bin", CaptureFormat::RawReceived, TimeFormat::Absolute);
  EXPECT_TRUE(recorder.Capturing());
  std::string sent;
  auto feed = [&](auto call) {
    call(recorder);
    call(raw);
  };
  feed([](TrafficRecorder& r) { r.LineChanged(LineEvent::Open, false); });
  clock.Advance(100);
  feed([](TrafficRecorder& r) { r.Received(std::string("\0\n\xff", 3)); });
  clock.Advance(20000);
  feed([](TrafficRecorder& r) { r.Sent("AT\r"); });
  feed([](TrafficRecorder& r) { r.Received("OK"); });
  feed([](TrafficRecorder& r) { r.LineChanged(LineEvent::Close, false); });
  clock.Advance(1000000);
  feed([](TrafficRecorder& r) { r.LineChanged(LineEvent::Open, false); });
  clock.Advance(3);
  feed([](TrafficRecorder& r) { r.Received("Z"); });
  // No gap has passed since "Z": stopping has to flush it for the log's last line to exist.
  EXPECT_FALSE(recorder.StopCapture().has_value());
  EXPECT_FALSE(raw.StopCapture().has_value());
  EXPECT_FALSE(recorder.Capturing());

  // The raw file holds received bytes only: neither "AT\r" nor the events appear, and the re-open
  // leaves no mark.
  EXPECT_EQ(ReadFile(dir / "raw.bin"), std::string("\0\n\xff" "OKZ", 6));
  const std::vector<std::string> expected = {
      "+0.000000\tevent\t\topen",
      "+0.000100\treceived\t00 0A FF\t\u2007\u25D9\u00A0",
      "+0.020100\tsent\t41 54 0D\tAT\u266A",
      "+0.020100\treceived\t4F 4B\tOK",
      "+0.020100\tevent\t\tclose",
      "+0.000000\tevent\t\topen",
      "+0.000003\treceived\t5A\tZ",
  };
  EXPECT_EQ(Lines(ReadFile(dir / "log.txt")), expected);
  // The view had every record too.
  EXPECT_EQ(recorder.TakeRecords().size(), expected.size());
}

TEST_F(TrafficRecorderTest, ACaptureThatCannotStartSaysWhy) {
  TempFolder dir;
  EXPECT_THROW(recorder.StartCapture(dir / "gone/log.txt", CaptureFormat::TextLog, TimeFormat::Absolute),
               std::system_error);
  EXPECT_FALSE(recorder.Capturing());
  // The failed open threw before a capture was in place, so there is no later failure to collect.
  EXPECT_FALSE(recorder.TakeCaptureFailure().has_value());
}

}  // namespace
}  // namespace monitor
