// Prints how often the threads of this process wake up while an open
// pseudo-terminal sits idle with an event wait pending. Not a test: a
// measurement to read, `tty_idle_wakeups [seconds]`.
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "comm/comm.h"
#include "pty_pair.h"

namespace {

// Keys are thread ids, taken from the directory names under /proc/self/task, and values are the
// kernel's running totals, so a caller must subtract two samples to get a rate. The map is empty
// if the directory cannot be opened.
std::map<std::string, long> VoluntarySwitchesPerThread() {
  std::map<std::string, long> result;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
      // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains the
      // same words. The label with its colon is 24 characters long, and stol skips the blank after
      // it.
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) result[e->d_name] = std::stol(line.substr(24));
    }
    closedir(dir);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace comm;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  testing::PtyPair pty;
  const HANDLE port = CreateFile(std::string(kDevicePrefix) + pty.slavePath());
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "open %s failed: %u\n", pty.slavePath().c_str(), GetLastError());
    return 1;
  }
  SetCommMask(port, EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_ERR | EV_BREAK);
  OVERLAPPED ov;
  ov.hEvent = CreateEvent(true, false);
  DWORD mask = 0;
  WaitCommEvent(port, &mask, &ov);
  std::thread waiter([&] { WaitForSingleObject(ov.hEvent, INFINITE); });

  const auto before = VoluntarySwitchesPerThread();
  timespec idle{seconds, 0};
  nanosleep(&idle, nullptr);
  // The main thread's own nanosleep blocks, so that switch is part of the figures as well.
  const auto after = VoluntarySwitchesPerThread();

  long total = 0;
  for (const auto& [tid, count] : after) {
    const auto it = before.find(tid);
    // A thread that appeared between the two samples counts from zero.
    const long delta = count - (it == before.end() ? 0 : it->second);
    total += delta;
    std::printf("thread %s: %ld voluntary switches\n", tid.c_str(), delta);
  }
  std::printf("all %zu threads over %d idle seconds: %ld voluntary switches\n", after.size(), seconds, total);

  pty.WriteMaster({'!'});  // ends the wait
  // The waiter uses ov.hEvent until its wait returns, so it is joined before the handles are
  // closed.
  waiter.join();
  CloseHandle(port);
  CloseHandle(ov.hEvent);
  return 0;
}
