// The kernel's termios2 (any baud rate through BOTHER) behind plain accessors:
// its header clashes with <termios.h>, so only tty_termios2.cpp includes it.
// Flag bits and c_cc indices are the same numbers as in <termios.h>.
#pragma once

#include <array>
#include <cstdint>

namespace comm::detail {

struct TtyTermios {
  static constexpr std::size_t kControlChars = 19;  // the kernel's NCCS
  std::uint32_t iflag = 0;
  std::uint32_t oflag = 0;
  std::uint32_t cflag = 0;  // without the baud-rate bits; see `speed`
  std::uint32_t lflag = 0;
  std::array<std::uint8_t, kControlChars> cc{};
  std::uint32_t speed = 0;  // bits per second, both directions

  bool operator==(const TtyTermios&) const = default;
};

// Return 0 or the errno of the failed ioctl.
int ReadTermios(int fd, TtyTermios& out);
int WriteTermios(int fd, const TtyTermios& in);

}  // namespace comm::detail
