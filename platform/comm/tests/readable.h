// The one check of a descriptor that tests wait on: a notice, a watch, a
// socket.
#pragma once

#include <poll.h>

namespace comm::testing {

// Whether `fd` is readable within `ms` milliseconds (-1: however long it takes).
inline bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace comm::testing
