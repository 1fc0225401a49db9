/*
 * Turns a typed query into the bytes to look for, then searches stored records for them. NeedleOf
 * chooses between the hex and the text reading, and FindRecord compares raw bytes one record at a
 * time, so a sequence split over two records is not found.
 */
#include "monitor/find_bytes.h"

#include <cctype>

#include "app/cp437_glyphs.h"

namespace monitor {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> HexNeedle(std::string_view query) {
  std::string bytes;
  // The first digit of an unfinished byte, or -1 between bytes. In "4142" the 4 waits here until
  // the 1 completes 4 * 16 + 1 = 0x41.
  int high = -1;
  for (size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    // A prefix counts only between bytes and must be tested before the digits, or its 0 would be
    // taken as the high half of a byte.
    if (high < 0 && c == '0' && i + 1 < query.size() && (query[i + 1] == 'x' || query[i + 1] == 'X')) {
      ++i;
      continue;
    }
    if (c == ' ' || c == ',' || c == '\t') {
      if (high >= 0) return std::nullopt;  // half a byte
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

// One character of UTF-8 and its length; a malformed byte stands for itself.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) return {b0, 1};
  // The shifted mask removes the length marker: for two bytes 0x7F >> 2 = 0x1F. So C3 A9 gives 3,
  // then (3 << 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {b0, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length};
}

std::string TextNeedle(std::string_view query) {
  std::string bytes;
  while (!query.empty()) {
    const auto [c, length] = DecodeUtf8(query);
    if (const auto byte = app::ByteOfChar(c)) bytes += static_cast<char>(*byte);
    else bytes.append(query.substr(0, length));
    query.remove_prefix(length);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> NeedleOf(std::string_view query, FindMode mode) {
  if (query.empty()) return std::nullopt;
  return mode == FindMode::Hex ? HexNeedle(query) : TextNeedle(query);
}

std::optional<size_t> FindRecord(const RecordStore& store, std::string_view needle, size_t from) {
  const size_t size = store.Size();
  for (size_t step = 0; step < size; ++step) {
    // With 5 records and from = 3 the order is 3, 4, 0, 1, 2. An empty store never enters the
    // loop, so there is no modulo by zero.
    const size_t index = (from + step) % size;
    const Record& record = store.At(index);
    if (record.direction != Direction::Event && record.bytes.find(needle) != std::string::npos) return index;
  }
  return std::nullopt;
}

}  // namespace monitor
