/*
 * Each signal is an 8-byte write that adds one to the eventfd's counter; a single read resets it,
 * however many had piled up.
 */
#include "wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace toolkit {

int OpenWakeFd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void SignalWakeFd(int fd) {
  const std::uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ClearWakeFd(int fd) {
  std::uint64_t count;
  while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace toolkit
