// Monotonic time and CPU time for the measurements.
#pragma once

#include <cstdint>
#include <ctime>

namespace bench {

inline std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

inline double NsToUs(std::int64_t ns) { return static_cast<double>(ns) / 1000.0; }

inline std::int64_t CpuClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// User + system time of every thread of this process, ended ones too.
inline std::int64_t ProcessCpuNs() { return CpuClockNs(CLOCK_PROCESS_CPUTIME_ID); }
inline std::int64_t ThreadCpuNs() { return CpuClockNs(CLOCK_THREAD_CPUTIME_ID); }
// Of every thread but the calling one: read on the far end's thread, the
// side under test's CPU without the far end's.
inline std::int64_t OthersCpuNs() { return ProcessCpuNs() - ThreadCpuNs(); }

// A moment in wall time and in this process's CPU time.
struct Stamp {
  std::int64_t ns = 0;
  std::int64_t cpuNs = 0;
};
inline Stamp StampNow() { return {NowNs(), ProcessCpuNs()}; }

// A point in time after which a bounded loop gives up.
class Deadline {
 public:
  explicit Deadline(double seconds) : end_(NowNs() + static_cast<std::int64_t>(seconds * 1e9)) {}
  bool Passed() const { return NowNs() >= end_; }
  // Milliseconds left, at least 0, for poll().
  int RemainingMs() const {
    const std::int64_t left = end_ - NowNs();
    return left <= 0 ? 0 : static_cast<int>(left / 1'000'000 + 1);
  }

 private:
  std::int64_t end_;
};

}  // namespace bench
