/*
 * Pins the exact text of times, hex, glyphs, view rows, log lines and copies. Two small builders
 * make byte records and event records, and tables of cases compare the formatter's output with
 * literal strings. The fixture fixes the time zone, since absolute times are shown in local time
 * and would otherwise depend on the machine.
 */
#include "monitor/record_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace monitor {
namespace {

// Both times default to 0, so a case names only the clock its format reads.
Record Bytes(Direction d, std::string bytes, int64_t wall = 0, int64_t sinceOpen = 0) {
  Record r;
  r.direction = d;
  r.bytes = std::move(bytes);
  r.wallMicros = wall;
  r.sinceOpenMicros = sinceOpen;
  return r;
}

Record Event(LineEvent e, bool on, int64_t wall = 0) {
  Record r;
  r.direction = Direction::Event;
  r.event = e;
  r.on = on;
  r.wallMicros = wall;
  return r;
}

class RecordFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ once tzset has run.
    tzset();
  }
};

TEST_F(RecordFormat, Times) {
  // The first wall time is 47045 s and 123 microseconds into the day, hence 13:04:05.000123. The
  // second is 20000 whole days plus 999999 microseconds: the days vanish and the fraction is not
  // rounded up to the next second.
  struct {
    int64_t wall, sinceOpen;
    TimeFormat format;
    const char* text;
  } cases[] = {
      {(13 * 3600 + 4 * 60 + 5) * 1000000ll + 123, 0, TimeFormat::Absolute, "13:04:05.000123"},
      {86400ll * 1000000 * 20000 + 999999, 0, TimeFormat::Absolute, "00:00:00.999999"},
      {0, 12000123, TimeFormat::SinceOpen, "+12.000123"},
      {0, 7, TimeFormat::SinceOpen, "+0.000007"},
  };
  for (const auto& c : cases) {
    Record r = Bytes(Direction::Sent, "x", c.wall, c.sinceOpen);
    EXPECT_EQ(FormatTime(r, c.format), c.text) << c.wall << " " << c.sinceOpen;
  }
}

TEST_F(RecordFormat, HexAndTextOfBytes) {
  // The bytes are a std::string because one case starts with a zero byte; it is built with an
  // explicit length of 5, as a plain literal would end at that byte.
  struct {
    std::string bytes;
    const char* hex;
    const char* text;
  } cases[] = {
      {"", "", ""},
      {"AB", "41 42", "AB"},
      {std::string("\0\r\n\x7f\xff", 5), "00 0D 0A 7F FF", "\u2007\u266A\u25D9\u2302\u00A0"},
      {"\x1b[", "1B 5B", "\u2190["},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexOf(c.bytes), c.hex);
    EXPECT_EQ(TextOf(c.bytes), c.text) << c.hex;
  }
}

TEST_F(RecordFormat, RowsOfSixteenBytes) {
  // 18 bytes make a full row of 16 and a second row of 2. Time and direction stand on the first
  // row only, so the second has them empty.
  const Record r = Bytes(Direction::Received, "0123456789abcdefXY", 0, 1500000);
  ASSERT_EQ(RowCount(r), 2u);
  const ViewRow first = FormatRow(r, 0, TimeFormat::SinceOpen);
  EXPECT_EQ(first.time, "+1.500000");
  EXPECT_EQ(first.direction, "received");
  EXPECT_EQ(first.hex, "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66");
  EXPECT_EQ(first.text, "0123456789abcdef");
  const ViewRow second = FormatRow(r, 1, TimeFormat::SinceOpen);
  EXPECT_EQ(second.time, "");
  EXPECT_EQ(second.direction, "");
  EXPECT_EQ(second.hex, "58 59");
  EXPECT_EQ(second.text, "XY");

  // The edge of a row: 16 bytes still fit on one, the 17th opens another.
  EXPECT_EQ(RowCount(Bytes(Direction::Sent, std::string(16, 'a'))), 1u);
  EXPECT_EQ(RowCount(Bytes(Direction::Sent, std::string(17, 'a'))), 2u);
  const Record dsr = Event(LineEvent::Dsr, true);
  EXPECT_EQ(RowCount(dsr), 1u);
  const ViewRow event = FormatRow(dsr, 0, TimeFormat::Absolute);
  EXPECT_EQ(event.direction, "event");
  EXPECT_EQ(event.hex, "");
  EXPECT_EQ(event.text, "DSR on");
}

TEST_F(RecordFormat, EventWords) {
  struct {
    LineEvent event;
    bool on;
    const char* words;
  } cases[] = {
      {LineEvent::Dsr, true, "DSR on"},     {LineEvent::Cts, false, "CTS off"},
      {LineEvent::Dcd, true, "DCD on"},     {LineEvent::Ring, true, "RING on"},
      {LineEvent::Dtr, false, "DTR off"},   {LineEvent::Rts, true, "RTS on"},
      {LineEvent::Break, true, "break"},    {LineEvent::FramingError, false, "framing error"},
      {LineEvent::ParityError, false, "parity error"}, {LineEvent::Overrun, false, "overrun"},
      {LineEvent::RxOverflow, false, "receive queue overflow"}, {LineEvent::Open, false, "open"},
      {LineEvent::Close, false, "close"},   {LineEvent::Loss, false, "loss"},
      {LineEvent::Reconnect, false, "reconnect"},
  };
  // The on flag shows in the words of the six lines only; a break reads "break" even with the flag
  // true.
  for (const auto& c : cases) EXPECT_EQ(EventWords(c.event, c.on), c.words);
}

TEST_F(RecordFormat, LogLineKeepsOneRecordOnOneLine) {
  const Record r = Bytes(Direction::Received, "OK\r\n", 3600ll * 1000000 + 5, 42);
  // The carriage return and newline appear as glyphs, so the record cannot break the log's line.
  EXPECT_EQ(LogLine(r, TimeFormat::Absolute), "01:00:00.000005\treceived\t4F 4B 0D 0A\tOK\u266A\u25D9");
  // An event has no bytes, so its hex column is empty and two tabs meet; the columns still line up
  // with those of other records.
  EXPECT_EQ(LogLine(Event(LineEvent::ParityError, false), TimeFormat::SinceOpen), "+0.000000\tevent\t\tparity error");
}

// Newlines stand between records, with none after the last. In the third case the data's own 0x0A
// becomes a glyph in the text, so the real newline after it is the separator. The hex and array
// copies skip the event without leaving an empty line or a stray comma.
TEST_F(RecordFormat, Copies) {
  struct {
    const char* name;
    std::vector<Record> pieces;
    const char* text;
    const char* hex;
    const char* cArray;
  } cases[] = {
      {"nothing", {}, "", "", "{}"},
      {"one", {Bytes(Direction::Sent, "AB")}, "AB", "41 42", "{0x41, 0x42}"},
      {"two and an event",
       {Bytes(Direction::Sent, "A\n"), Event(LineEvent::Cts, true), Bytes(Direction::Received, "\xff")},
       "A\u25D9\nCTS on\n\u00A0", "41 0A\nFF", "{0x41, 0x0A, 0xFF}"},
      {"event alone", {Event(LineEvent::Break, true)}, "break", "", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyAsText(c.pieces), c.text) << c.name;
    EXPECT_EQ(CopyAsHex(c.pieces), c.hex) << c.name;
    EXPECT_EQ(CopyAsCArray(c.pieces), c.cArray) << c.name;
  }
}

}  // namespace
}  // namespace monitor
