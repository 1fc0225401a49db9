/*
 * Turns records into text for the view, the log and the three kinds of copy. All of them build on
 * the same helpers for time, hex and glyphs, so a byte reads alike wherever it appears. The view
 * takes a record in rows of a fixed number of bytes, while a log line holds it whole and the
 * copies take pieces already cut to the selection.
 */
#include "monitor/record_format.h"

#include <cstdio>
#include <ctime>

#include "app/cp437_glyphs.h"

namespace monitor {
namespace {

// Writes one code point as one to four bytes, the lead byte telling how many. U+266A, for example,
// becomes E2 99 AA.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Floor division, so that a time before the epoch or the open still shows
// a fraction within 0..999999.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string ContentText(const Record& record, std::string_view bytes) {
  return record.direction == Direction::Event ? EventWords(record.event, record.on) : TextOf(bytes);
}

}  // namespace

// The fraction is padded to six digits: 250 microseconds since the open give "+0.000250", where an
// unpadded 250 would read as a quarter second. The absolute form is the local time of day, without
// a date.
std::string FormatTime(const Record& record, TimeFormat format) {
  char text[48];
  if (format == TimeFormat::SinceOpen) {
    const int64_t seconds = FloorDiv(record.sinceOpenMicros, 1000000);
    const int64_t micros = record.sinceOpenMicros - seconds * 1000000;
    std::snprintf(text, sizeof text, "+%lld.%06lld", static_cast<long long>(seconds), static_cast<long long>(micros));
    return text;
  }
  const int64_t seconds = FloorDiv(record.wallMicros, 1000000);
  const int64_t micros = record.wallMicros - seconds * 1000000;
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06lld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(micros));
  return text;
}

std::string DirectionWord(Direction direction) {
  switch (direction) {
    case Direction::Sent: return "sent";
    case Direction::Received: return "received";
    case Direction::Event: return "event";
  }
  return "?";
}

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside the digits
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// Gives one glyph per byte, so the text is not decoded and a multi-byte character in the traffic
// shows as several glyphs.
std::string TextOf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(text, app::GlyphOfByte(static_cast<unsigned char>(c)));
  return text;
}

// Rounds up: 20 bytes at 16 a row give (20 + 15) / 16 = 2 rows. Events and empty records still
// take one, so that they can be seen. The model announces rows by this count, so it must agree
// with how FormatRow() cuts the bytes.
size_t RowCount(const Record& record) {
  if (record.direction == Direction::Event || record.bytes.empty()) return 1;
  return (record.bytes.size() + kBytesPerRow - 1) / kBytesPerRow;
}

ViewRow FormatRow(const Record& record, size_t row, TimeFormat format) {
  ViewRow view;
  if (row == 0) {
    view.time = FormatTime(record, format);
    view.direction = DirectionWord(record.direction);
  }
  const std::string_view all(record.bytes);
  // A row past the bytes, such as an event's only row, gets an empty slice, since substr() throws
  // when it starts beyond the end.
  const std::string_view bytes = row * kBytesPerRow < all.size() ? all.substr(row * kBytesPerRow, kBytesPerRow)
                                                                 : std::string_view();
  view.hex = HexOf(bytes);
  view.text = ContentText(record, bytes);
  return view;
}

// An event leaves the hex field empty but keeps its tabs, so the fields stay in place. The line
// comes without a newline at its end.
std::string LogLine(const Record& record, TimeFormat format) {
  std::string line = FormatTime(record, format);
  line += '\t';
  line += DirectionWord(record.direction);
  line += '\t';
  line += HexOf(record.bytes);
  line += '\t';
  line += ContentText(record, record.bytes);
  return line;
}

std::string CopyAsText(const std::vector<Record>& pieces) {
  std::string text;
  for (const Record& piece : pieces) {
    if (!text.empty()) text += '\n';
    text += ContentText(piece, piece.bytes);
  }
  return text;
}

std::string CopyAsHex(const std::vector<Record>& pieces) {
  std::string hex;
  for (const Record& piece : pieces) {
    // Events have no bytes to give; a selection of events alone copies as an empty string.
    if (piece.direction == Direction::Event) continue;
    if (!hex.empty()) hex += '\n';
    hex += HexOf(piece.bytes);
  }
  return hex;
}

std::string CopyAsCArray(const std::vector<Record>& pieces) {
  std::string array = "{";
  char item[8];
  for (const Record& piece : pieces) {
    if (piece.direction == Direction::Event) continue;
    for (const char c : piece.bytes) {
      std::snprintf(item, sizeof item, "0x%02X", static_cast<unsigned char>(c));
      // A size above 1 means a byte already follows the brace, so the comma also joins bytes
      // across pieces. Without any bytes the result is "{}".
      if (array.size() > 1) array += ", ";
      array += item;
    }
  }
  return array + "}";
}

}  // namespace monitor
