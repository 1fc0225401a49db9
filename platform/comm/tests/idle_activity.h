// What the threads of this process do while a test sits idle: a thread that
// keeps waking shows in the context switches, one that spins in its CPU time.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace comm::testing {

// Voluntary context switches of every thread of this process, or of every
// other thread.
inline long VoluntarySwitches(bool withCallingThread = true) {
  const std::string calling = std::to_string(gettid());
  long total = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.' || (!withCallingThread && calling == e->d_name)) continue;
      std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    closedir(dir);
  }
  return total;
}

inline double ThreadCpuSeconds(std::thread& thread) {
  clockid_t clock;
  timespec ts{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Blocks the test thread for `ms` so that other threads could show activity.
inline void IdleWindow(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

struct Activity {
  long switches;  // voluntary context switches of every thread but the test's own sleep
  double cpu;     // seconds of CPU the waiting thread used
};

// What the process does during an idle window while `waiter` waits. A thread
// that keeps waking shows in the switches; one that spins on a descriptor
// that is always ready never sleeps, and shows in its CPU time instead (a
// blocked thread uses next to none, however busy the machine).
inline Activity MeasureIdle(std::thread& waiter, int ms) {
  const long switches = VoluntarySwitches();
  const double cpu = ThreadCpuSeconds(waiter);
  IdleWindow(ms);
  return {VoluntarySwitches() - switches - 1, ThreadCpuSeconds(waiter) - cpu};
}

inline constexpr double kBlockedCpuSeconds = 0.02;

}  // namespace comm::testing
