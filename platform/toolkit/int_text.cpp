/*
 * Converts text to a 32-bit integer in one pass: blanks, sign, base prefix, then digits gathered
 * in 64 bits and held against a limit.
 */
#include "int_text.h"

namespace toolkit {
namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // A letter is a digit only if the base allows it: "a" is 10 and fails in decimal.
  return v < base ? v : -1;
}

}  // namespace

std::optional<int32_t> ParseInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses empty text, a lone sign and a bare prefix such as "0x".
  if (i == text.size()) return std::nullopt;
  // Hexadecimal covers the full unsigned 32-bit range; decimal stops at the
  // signed limit (one more for a negative number).
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
    // Checking after each digit keeps the 64-bit value from overflowing, however long the text.
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<uint32_t>(value);
  // Negating as unsigned avoids signed overflow: "-2147483648" keeps the bits 0x80000000, and
  // "$FFFFFFFF" gives -1.
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

}  // namespace toolkit
