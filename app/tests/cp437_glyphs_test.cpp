/*
 * Checks that the mapping from bytes to code page 437 glyphs and the way back agree, for all 256
 * values in one round trip and for a few pinned code points, and that characters without a byte
 * are refused.
 */
#include "app/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace app {
namespace {

TEST(Cp437GlyphsTest, EveryByteHasItsOwnGlyphAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u32string glyphs = GlyphsOfBytes(all);
  ASSERT_EQ(glyphs.size(), 256u);
  // A set drops duplicates, so 256 members mean that no two bytes share a glyph; a shared one
  // could not be turned back into both bytes.
  EXPECT_EQ(std::set<char32_t>(glyphs.begin(), glyphs.end()).size(), 256u);
  EXPECT_EQ(BytesOfChars(glyphs), all);
}

TEST(Cp437GlyphsTest, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {{'A', U'A'},      {' ', U' '},      {0x01, U'\u263A'}, {0x7F, U'\u2302'},
                        {0x84, U'\u00E4'}, {0xB3, U'\u2502'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
                        {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOfByte(c.byte), c.glyph) << int(c.byte);
    EXPECT_EQ(ByteOfChar(c.glyph), c.byte) << int(c.byte);
  }
  // NUL shows blank, but not as a space.
  EXPECT_NE(GlyphOfByte(0), U' ');
}

TEST(Cp437GlyphsTest, RawControlCharactersAreTheirBytesAndOthersAreRefused) {
  EXPECT_EQ(ByteOfChar(U'\t'), 0x09);
  EXPECT_EQ(ByteOfChar(U'\0'), 0x00);
  EXPECT_EQ(ByteOfChar(U'\x7f'), 0x7F);
  EXPECT_EQ(ByteOfChar(U'\u20AC'), std::nullopt);  // the euro sign has no glyph here
  // One character without a byte refuses the whole string; the "ab" before it is not returned as a
  // partial result.
  EXPECT_EQ(BytesOfChars(U"ab\u20AC"), std::nullopt);
  EXPECT_EQ(BytesOfChars(U"a\tb"), std::string("a\tb"));
}

}  // namespace
}  // namespace app
