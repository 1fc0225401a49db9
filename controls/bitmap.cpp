/*
 * Decodes an uncompressed BMP file into one 0xRRGGBB value per pixel, top row first. The header
 * and sizes are checked before any pixel is read, and the pixels go into a local vector that
 * replaces the members last, so an error leaves the old picture whole. The transparency settings
 * are kept apart from the picture: neither loading nor clearing touches them.
 */
#include "controls/bitmap.h"

#include <string>

namespace controls {
namespace {

// Works from the highest byte down, so the bytes 36 04 00 00 give 0x436 (1078). Nothing is checked
// here: the caller makes sure that the bytes lie within b.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

void TBitmap::LoadFromBmp(std::span<const std::uint8_t> b) {
  constexpr std::size_t kFileHeader = 14;
  // These 54 bytes cover every header field read below; the last one, the colour count, ends at
  // byte 50.
  if (b.size() < kFileHeader + 40 || b[0] != 'B' || b[1] != 'M') throw EBitmapError("not a bitmap file");
  const std::uint32_t dataOffset = Le(b, 10, 4);
  const std::uint32_t infoSize = Le(b, 14, 4);
  const auto width = static_cast<std::int32_t>(Le(b, 18, 4));
  const auto rawHeight = static_cast<std::int32_t>(Le(b, 22, 4));
  const std::uint32_t bits = Le(b, 28, 2);
  const std::uint32_t compression = Le(b, 30, 4);
  std::uint32_t colours = Le(b, 46, 4);
  if (infoSize < 40 || compression != 0) throw EBitmapError("compressed or unknown bitmap header");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) throw EBitmapError("unsupported bits per pixel");
  // A negative height stores the rows top-down; the sizes are kept small, so
  // that a damaged header cannot ask for a huge picture.
  const bool topDown = rawHeight < 0;
  const std::int32_t height = topDown ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) throw EBitmapError("bad bitmap size");
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  if (colours > 256) throw EBitmapError("bad palette size");
  const std::size_t paletteAt = kFileHeader + infoSize;
  const std::size_t paletteEnd = paletteAt + (bits <= 8 ? colours * 4 : 0);
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // This bounds every pixel and palette read in the loop, apart from the palette index, which is
  // checked there.
  if (paletteEnd > b.size() || dataOffset < paletteEnd ||
      dataOffset + stride * static_cast<std::size_t>(height) > b.size())
    throw EBitmapError("bitmap data cut short");

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t row = 0; row < height; ++row) {
    const std::int32_t y = topDown ? row : height - 1 - row;
    const std::size_t at = dataOffset + stride * static_cast<std::size_t>(row);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t rgb;
      if (bits == 24) {
        const std::size_t p = at + static_cast<std::size_t>(x) * 3;
        rgb = (std::uint32_t{b[p + 2]} << 16) | (std::uint32_t{b[p + 1]} << 8) | b[p];
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        const std::uint8_t byte = b[at + bit / 8];
        // The leftmost pixel sits in the highest bits: with 4 bits per pixel, x = 0 shifts by 4
        // and x = 1 by 0.
        const std::uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= colours) throw EBitmapError("palette index out of range");
        const std::size_t c = paletteAt + index * 4;
        rgb = (std::uint32_t{b[c + 2]} << 16) | (std::uint32_t{b[c + 1]} << 8) | b[c];
      }
      pixels[static_cast<std::size_t>(y * width + x)] = rgb;
    }
  }
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
}

void TBitmap::Clear() {
  width_ = height_ = 0;
  pixels_.clear();
}

// Looked up at each call, so it follows a newly loaded picture. Without the Empty() test an empty
// picture would be read at row -1.
std::uint32_t TBitmap::TransparentColor() const {
  if (autoTransparentColor_ && !Empty()) return Pixel(0, height_ - 1);
  return transparentColor_;
}

}  // namespace controls
