// For tests outside the layer: the line speed a tty's settings hold, read
// from either end of a pseudo-terminal (any rate, not only the B* constants).
#pragma once

#include <cstdint>

namespace comm::testing {

// 0 when the settings cannot be read.
std::uint32_t TtySpeed(int fd);

}  // namespace comm::testing
