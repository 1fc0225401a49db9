// One byte per character in the edit boxes: each byte 0..255 is shown with
// its glyph of the IBM PC character set (code page 437), and a character
// typed or pasted maps back to its byte, so every byte can be typed, shown
// and sent. Qt-free so that the mapping is tested on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The glyph shown for `byte`. NUL is a figure space: blank like the
// original glyph, yet distinct from the space character.
char32_t GlyphOfByte(unsigned char byte);

// The byte of a typed or pasted character: a glyph of the table, or a raw
// control character (U+0000..U+001F, U+007F) taken as that byte. None for a
// character the set has no glyph for.
std::optional<unsigned char> ByteOfChar(char32_t c);

std::u32string GlyphsOfBytes(std::string_view bytes);
// None when any character has no byte.
std::optional<std::string> BytesOfChars(std::u32string_view chars);

}  // namespace app
