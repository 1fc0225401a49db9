// One port opened, watched and closed over and over by several threads and
// processes that take turns (a lock on a token file), so that each open
// follows another's close at once and none may find the port busy. Shared
// by the test and its helper program (pty_open_cycles.cpp).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "comm/comm.h"

namespace comm::testing {

struct CycleCounts {
  long cycles = 0;
  long denied = 0;  // opens that failed with ERROR_ACCESS_DENIED
  long failed = 0;  // anything else that went wrong
};

inline CycleCounts CycleOpens(const std::string& port, const std::string& token,
                              std::chrono::steady_clock::time_point until, unsigned seed) {
  CycleCounts counts;
  // An open file description of its own: flock then holds against this
  // process's other threads too.
  const int turn = open(token.c_str(), O_RDWR | O_CLOEXEC);
  if (turn < 0) {
    ++counts.failed;
    return counts;
  }
  OVERLAPPED wait;
  wait.hEvent = CreateEvent(true, false);
  unsigned random = seed;
  while (std::chrono::steady_clock::now() < until) {
    if (flock(turn, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ++counts.failed;
      break;
    }
    const HANDLE device = CreateFile(port);
    if (device == INVALID_HANDLE_VALUE) {
      ++(GetLastError() == ERROR_ACCESS_DENIED ? counts.denied : counts.failed);
    } else {
      // An event wait left pending: its pumper polls the descriptor, and the
      // close comes before that poll, while it sleeps, or as it wakes.
      DWORD events = 0;
      ResetEvent(wait.hEvent);
      if (!SetCommMask(device, EV_RXCHAR) || (!WaitCommEvent(device, &events, &wait) && GetLastError() != ERROR_IO_PENDING))
        ++counts.failed;
      random = random * 1103515245u + 12345u;
      switch ((random >> 16) % 3) {
        case 0: break;
        case 1: std::this_thread::yield(); break;
        default: std::this_thread::sleep_for(std::chrono::microseconds(200)); break;
      }
      if (!CloseHandle(device)) ++counts.failed;
    }
    ++counts.cycles;
    flock(turn, LOCK_UN);
  }
  CloseHandle(wait.hEvent);
  close(turn);
  return counts;
}

}  // namespace comm::testing
