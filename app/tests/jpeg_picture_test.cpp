/*
 * Decodes an embedded JPEG and checks its size and the balance of its colours, then hands the
 * decoder damaged and empty input and expects EJpegError.
 */
#include "app/jpeg_picture.h"

#include <gtest/gtest.h>

#include "resources/embedded.h"

namespace app {
namespace {

TEST(JpegPictureTest, TheBackgroundTileIsA130By129BlueTexture) {
  const RgbPicture tile = DecodeJpeg(resources::Find("BACKGROUND"));
  ASSERT_EQ(tile.width, 130);
  ASSERT_EQ(tile.height, 129);
  ASSERT_EQ(tile.rgb.size(), 130u * 129u * 3u);
  // The sums over all pixels must rise from red through green to blue, so a decoder that swapped
  // red and blue would fail.
  long r = 0, g = 0, b = 0;
  for (std::size_t i = 0; i < tile.rgb.size(); i += 3) {
    r += tile.rgb[i];
    g += tile.rgb[i + 1];
    b += tile.rgb[i + 2];
  }
  EXPECT_GT(b, g);
  EXPECT_GT(g, r);
}

TEST(JpegPictureTest, DamagedDataIsRefusedWithLibjpegsReason) {
  const auto tile = resources::Find("BACKGROUND");
  // Forty bytes keep the real beginning and lose the rest; the garbage lacks even a valid
  // beginning.
  const std::vector<std::uint8_t> cut(tile.begin(), tile.begin() + 40);
  const std::vector<std::uint8_t> garbage(100, 0x42);
  for (const auto* data : {&cut, &garbage}) {
    try {
      DecodeJpeg(*data);
      ADD_FAILURE() << "decoded damaged data";
    } catch (const EJpegError& e) {
      EXPECT_NE(std::string(e.what()).find("JPEG"), std::string::npos);
    }
  }
  EXPECT_THROW(DecodeJpeg({}), EJpegError);
}

}  // namespace
}  // namespace app
