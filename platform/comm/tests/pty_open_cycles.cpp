// The other processes of the busy-open stress test (tty_busy_reopen_test):
//   pty_open_cycles cycle PORT TOKEN MILLISECONDS SEED
//       opens, watches and closes PORT in turns (pty_open_cycles.h) and
//       prints "cycles C denied D failed F"
//   pty_open_cycles poll PORT MILLISECONDS
//       holds PORT open without any lock and polls it, reading what comes,
//       as a second program on the same terminal does; prints "polls N"
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pty_open_cycles.h"

namespace {

using Clock = std::chrono::steady_clock;

int Poll(const char* port, Clock::time_point until) {
  int fd = -1;
  // A tty held with TIOCEXCL turns away all but root: try until it is free.
  while (fd < 0 && Clock::now() < until) fd = open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 1;
  long polls = 0;
  char buffer[256];
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) (void)!read(fd, buffer, sizeof buffer);
    ++polls;
  }
  std::printf("polls %ld\n", polls);
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "cycle" && argc == 6) {
    const auto until = Clock::now() + std::chrono::milliseconds(std::atol(argv[4]));
    const auto counts =
        comm::testing::CycleOpens(argv[2], argv[3], until, static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    std::printf("cycles %ld denied %ld failed %ld\n", counts.cycles, counts.denied, counts.failed);
    return 0;
  }
  if (mode == "poll" && argc == 4) return Poll(argv[2], Clock::now() + std::chrono::milliseconds(std::atol(argv[3])));
  std::fprintf(stderr, "usage: %s cycle PORT TOKEN MILLISECONDS SEED | poll PORT MILLISECONDS\n", argv[0]);
  return 2;
}
