/*
 * Turns a failed ReadTermios, any nonzero result, into speed 0.
 */
#include "tty_speed.h"

#include "comm/tty/termios2.h"

namespace comm::testing {

std::uint32_t TtySpeed(int fd) {
  detail::TtyTermios t;
  return detail::ReadTermios(fd, t) == 0 ? t.speed : 0;
}

}  // namespace comm::testing
