// How records read: the view's columns, the text log's lines and the three
// ways of copying rows. Plain UTF-8, so that a log is read by grep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/record.h"

namespace monitor {

enum class TimeFormat { Absolute, SinceOpen };

inline constexpr size_t kBytesPerRow = 16;

// "13:04:05.000123" in local time, or "+12.000123" since the channel opened.
std::string FormatTime(const Record& record, TimeFormat format);
// "sent", "received" or "event".
std::string DirectionWord(Direction direction);
// "41 42 0D" (upper-case pairs, one space between).
std::string HexOf(std::string_view bytes);
// Each byte as the tester's glyph, in UTF-8: a byte that does not print still
// shows as one character, and a newline byte keeps the text on one line.
std::string TextOf(std::string_view bytes);

// A record shows on one row per 16 bytes (an event or an empty record on one).
size_t RowCount(const Record& record);

struct ViewRow {
  std::string time;       // on a record's first row only
  std::string direction;  // on a record's first row only
  std::string hex;
  std::string text;       // an event's words for an event
};
ViewRow FormatRow(const Record& record, size_t row, TimeFormat format);

// The text log's line for a record, without its newline: the view's columns
// with the record's bytes whole, separated by tabs.
std::string LogLine(const Record& record, TimeFormat format);

// Copies of selected rows: `pieces` holds the selected part of each record, in
// order. Text is a line per record (an event as its words); hex is a line per
// record of bytes; a C array holds every byte in one initializer. The last two
// leave events out.
std::string CopyAsText(const std::vector<Record>& pieces);
std::string CopyAsHex(const std::vector<Record>& pieces);
std::string CopyAsCArray(const std::vector<Record>& pieces);

}  // namespace monitor
