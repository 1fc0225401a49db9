// A small picture as the LED control keeps its glyphs: read from an
// uncompressed device-independent bitmap (1, 4, 8 or 24 bits per pixel),
// drawn with one colour left out when transparent drawing is on.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace controls {

class EBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBitmap {
 public:
  bool Empty() const { return width_ == 0 || height_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 0xRRGGBB, (0, 0) the top-left pixel.
  std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

  // Replaces the picture with a bitmap file's; raises EBitmapError for a
  // format it does not read, keeping the picture it had.
  void LoadFromBmp(std::span<const std::uint8_t> bytes);
  void Clear();

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value) { transparent_ = value; }
  // Automatic transparency: the transparent colour is the bottom-left pixel's.
  bool AutoTransparentColor() const { return autoTransparentColor_; }
  void SetAutoTransparentColor(bool value) { autoTransparentColor_ = value; }
  std::uint32_t TransparentColor() const;
  void SetTransparentColor(std::uint32_t rgb) { transparentColor_ = rgb; }

  // Whether the pixel is left out when drawing.
  bool Hidden(int x, int y) const { return transparent_ && Pixel(x, y) == TransparentColor(); }

  friend bool operator==(const TBitmap&, const TBitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  bool transparent_ = false;
  bool autoTransparentColor_ = false;
  std::uint32_t transparentColor_ = 0;
};

}  // namespace controls
