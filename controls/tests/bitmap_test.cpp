/*
 * Checks the LED glyphs embedded in the program and the way TBitmap loads them. The parameterized
 * test takes the on and off glyph of a built-in kind through size, colour depth, transparency and
 * difference from each other. The other test damages copies of a good glyph and expects each load
 * to throw without changing the picture loaded before.
 */
#include "controls/bitmap.h"

#include <gtest/gtest.h>

#include "controls/com_led.h"
#include "resources/embedded.h"

namespace controls {
namespace {

constexpr std::uint32_t kOlive = 0x808000, kPurple = 0x800080;

class LedGlyphResourceTest : public ::testing::TestWithParam<TLedKind> {};
// The cases' names, in the kinds' order.
constexpr const char* kKindNames[] = {"Red", "Green", "Blue", "Yellow", "Purple", "Bulb"};

// Each glyph is a 15 x 15, 16-colour bitmap (224 bytes without the file
// header) whose bottom-left pixel is the background that becomes transparent.
TEST_P(LedGlyphResourceTest, BothGlyphsAre15By15With16ColoursOnTheirBackground) {
  const KindGlyphNames names = GlyphNamesOf(GetParam());
  // The yellow glyphs lie on purple, those of the other kinds on olive.
  const std::uint32_t background = GetParam() == lkYellowLight ? kPurple : kOlive;
  for (const char* name : {names.on, names.off}) {
    const auto bytes = resources::Find(name);
    // The 14 bytes are the file header. The 224 are a 40-byte info header, 16 palette entries of 4
    // bytes and 15 rows of 8 bytes: 15 pixels of 4 bits take 60 bits, padded to 64.
    ASSERT_EQ(bytes.size(), 14u + 224u) << name;
    EXPECT_EQ(bytes[28], 4) << name << ": bits per pixel";
    TBitmap glyph;
    glyph.LoadFromBmp(bytes);
    ASSERT_EQ(glyph.Width(), 15);
    ASSERT_EQ(glyph.Height(), 15);
    glyph.SetAutoTransparentColor(true);
    glyph.SetTransparent(true);
    EXPECT_EQ(glyph.TransparentColor(), background) << name;
    EXPECT_TRUE(glyph.Hidden(0, 0));
    EXPECT_FALSE(glyph.Hidden(7, 7)) << name << ": the lamp's centre is drawn";
  }
  TBitmap on, off;
  on.LoadFromBmp(resources::Find(names.on));
  off.LoadFromBmp(resources::Find(names.off));
  EXPECT_NE(on, off) << names.on;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LedGlyphResourceTest,
                         ::testing::Values(lkRedLight, lkGreenLight, lkBlueLight, lkYellowLight, lkPurpleLight,
                                           lkBulb),
                         [](const auto& row) { return std::string(kKindNames[row.param]); });

TEST(BitmapTest, DamagedFilesAreRefusedAndThePictureKept) {
  TBitmap glyph;
  glyph.LoadFromBmp(resources::Find("LEDREDON"));
  const auto good = resources::Find("LEDREDON");
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 10);
  std::vector<std::uint8_t> huge(good.begin(), good.end());
  // Bytes 18 and 19 are the low half of the little-endian width, which goes from 15 to 65535.
  huge[18] = 0xFF;  // width far too large
  huge[19] = 0xFF;
  std::vector<std::uint8_t> compressed(good.begin(), good.end());
  // Byte 30 starts the compression field, where 2 means RLE4.
  compressed[30] = 2;
  for (const auto* bad : {&cut, &huge, &compressed}) EXPECT_THROW(glyph.LoadFromBmp(*bad), EBitmapError);
  EXPECT_THROW(glyph.LoadFromBmp({}), EBitmapError);
  EXPECT_EQ(glyph.Width(), 15);
  EXPECT_EQ(glyph.Pixel(7, 7), 0xFF0000u);  // the red face is still there
}

}  // namespace
}  // namespace controls
