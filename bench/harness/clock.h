// Monotonic time for the measurements.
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
