// Line settings through TCSETS2, kept apart because the kernel's termios
// header clashes with the C library's.
#pragma once

namespace bench {

// Reads the settings of `fd`, sets raw 8N1 at `baud` (any rate) and applies
// them: what a minimal program does to configure a port. Returns 0 or errno.
int ConfigureRaw8N1(int fd, unsigned baud);

}  // namespace bench
