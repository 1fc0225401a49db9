/*
 * Converts TtyTermios to and from the kernel's termios2, one ioctl per call, carrying the speed as
 * a plain number instead of flag bits.
 */
#include "comm/tty/termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace comm::detail {

// Both copies of the control characters run unchecked over the whole array, so the two sizes must
// agree.
static_assert(TtyTermios::kControlChars == NCCS);

int ReadTermios(int fd, TtyTermios& out) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  out.iflag = t.c_iflag;
  out.oflag = t.c_oflag;
  out.cflag = t.c_cflag & ~static_cast<std::uint32_t>(CBAUD | CIBAUD);
  out.lflag = t.c_lflag;
  std::copy(std::begin(t.c_cc), std::end(t.c_cc), out.cc.begin());
  // Only the output rate is kept; a differing input rate is dropped here.
  out.speed = t.c_ospeed;
  return 0;
}

int WriteTermios(int fd, const TtyTermios& in) {
  termios2 t{};
  t.c_iflag = in.iflag;
  t.c_oflag = in.oflag;
  // Input speed bits left 0: the input rate follows the output rate.
  t.c_cflag = (in.cflag & ~static_cast<std::uint32_t>(CBAUD | CIBAUD)) | BOTHER;
  t.c_lflag = in.lflag;
  std::copy(in.cc.begin(), in.cc.end(), std::begin(t.c_cc));
  t.c_ispeed = in.speed;
  t.c_ospeed = in.speed;
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

}  // namespace comm::detail
