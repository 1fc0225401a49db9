// The far end of the line, on a thread of its own, the same for every side
// under test so that their figures compare.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pattern.h"
#include "program.h"

namespace bench {

// Writes one byte to the master and times until the side under test has sent
// it back, `warmup` times unrecorded and then `count` times.
class RoundTripFarEnd {
 public:
  RoundTripFarEnd() = default;
  RoundTripFarEnd(const RoundTripFarEnd&) = delete;
  RoundTripFarEnd& operator=(const RoundTripFarEnd&) = delete;
  ~RoundTripFarEnd() { Join(); }

  // `onDone` runs on the far end's thread when it has finished (to end an event loop).
  void Start(int masterFd, int warmup, int count, std::function<void()> onDone = {});
  bool Done() const { return done_.load(std::memory_order_acquire); }
  void Join();

  // Valid after Join().
  const std::vector<double>& samplesUs() const { return samplesUs_; }
  const std::string& error() const { return error_; }

 private:
  void Run(int masterFd, int warmup, int count);

  std::thread thread_;
  std::atomic<bool> done_{false};
  std::function<void()> onDone_;
  std::vector<double> samplesUs_;
  std::string error_;
};

// Writes `total` bytes of the pattern to the master as fast as it takes them.
class StreamFarEnd {
 public:
  StreamFarEnd() = default;
  StreamFarEnd(const StreamFarEnd&) = delete;
  StreamFarEnd& operator=(const StreamFarEnd&) = delete;
  ~StreamFarEnd() { Join(); }

  void Start(int masterFd, std::uint64_t total);
  void Join();
  // When the first byte was written (valid once Start returned).
  std::int64_t startNs() const { return startNs_; }
  const std::string& error() const { return error_; }

 private:
  void Run(int masterFd, std::uint64_t total);

  std::thread thread_;
  std::int64_t startNs_ = 0;
  std::string error_;
};

// Checks the received stream against the pattern as it arrives.
class StreamChecker {
 public:
  explicit StreamChecker(std::uint64_t expected) : expected_(expected) {}
  void Take(const void* data, std::size_t count);
  std::uint64_t received() const { return received_; }
  bool Complete() const { return received_ >= expected_; }
  bool Intact() const { return intact_ && received_ == expected_; }

 private:
  Pattern pattern_;
  std::uint64_t expected_;
  std::uint64_t received_ = 0;
  bool intact_ = true;
};

// Joins a far end that timed samples and prints them. Returns the program's
// exit code.
template <typename FarEnd>
int ReportSamples(FarEnd& farEnd) {
  farEnd.Join();
  if (!farEnd.error().empty()) return Fail(farEnd.error());
  EmitSamples(farEnd.samplesUs());
  return 0;
}

// Joins the far end and prints the stream's figures (MiB/s from the first
// byte written to `endNs`, and whether every byte arrived intact). Returns
// the program's exit code.
int ReportStream(StreamFarEnd& farEnd, std::int64_t endNs, const StreamChecker& checker, std::uint64_t bytes);

}  // namespace bench
