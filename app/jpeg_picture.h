// Decoding of the background tile with libjpeg (only decompression).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace app {

// Pixels as R, G, B bytes, rows top to bottom.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

class EJpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EJpegError with libjpeg's message for data it cannot decode.
RgbPicture DecodeJpeg(std::span<const std::uint8_t> data);

}  // namespace app
