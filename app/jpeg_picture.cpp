#include "app/jpeg_picture.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace app {
namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// jump back to the decoder, which raises once libjpeg's frames are gone.
struct JumpingErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
  auto* err = reinterpret_cast<JumpingErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->back, 1);
}

// Only plain data lives in this frame, so the jump skips no destructor.
bool Decode(const std::uint8_t* data, unsigned long size, RgbPicture& out, JumpingErrorManager& err) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = JumpBack;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  out.rgb.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

RgbPicture DecodeJpeg(std::span<const std::uint8_t> data) {
  if (data.empty()) throw EJpegError("empty JPEG data");
  RgbPicture picture;
  JumpingErrorManager err{};
  if (!Decode(data.data(), static_cast<unsigned long>(data.size()), picture, err))
    throw EJpegError(std::string("JPEG: ") + err.message);
  return picture;
}

}  // namespace app
