// The far end of the line, on a thread of its own, the same for every side
// under test so that their figures compare.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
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
  // Where the side under test's CPU time is read (before Start): by default
  // every thread of this process but the far end's.
  void SetSideCpu(std::function<std::int64_t()> sideCpuNs) { sideCpu_ = std::move(sideCpuNs); }
  bool Done() const { return done_.load(std::memory_order_acquire); }
  void Join();

  // Valid after Join(): the samples, and the side's CPU time over them.
  const std::vector<double>& samplesUs() const { return samplesUs_; }
  std::int64_t sideCpuNs() const { return sideCpuNs_; }
  const std::string& error() const { return error_; }

 private:
  void Run(int masterFd, int warmup, int count);

  std::thread thread_;
  std::atomic<bool> done_{false};
  std::function<void()> onDone_;
  std::function<std::int64_t()> sideCpu_ = OthersCpuNs;
  std::vector<double> samplesUs_;
  std::int64_t sideCpuNs_ = -1;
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
  const Stamp& start() const { return start_; }
  // The far end's own CPU time (valid after Join()).
  std::int64_t ownCpuNs() const { return ownCpuNs_; }
  const std::string& error() const { return error_; }

 private:
  void Run(int masterFd, std::uint64_t total);
  void Send(int masterFd, std::uint64_t total);

  std::thread thread_;
  Stamp start_;
  std::int64_t ownCpuNs_ = 0;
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

// Joins a far end that timed samples and prints them, and the side's CPU
// time per 1,000 of them. Returns the program's exit code.
template <typename FarEnd>
int ReportSamples(FarEnd& farEnd) {
  farEnd.Join();
  if (!farEnd.error().empty()) return Fail(farEnd.error());
  EmitSamples(farEnd.samplesUs());
  EmitCpuPerThousand(farEnd.sideCpuNs(), farEnd.samplesUs().size());
  return 0;
}

// Joins the far end and prints the stream's figures (MiB/s from the first
// byte written to `end`, whether every byte arrived intact, and the CPU time
// per MiB of the side: `sideCpuNs`, or by default this process's over the
// stream less the far end's). Returns the program's exit code.
int ReportStream(StreamFarEnd& farEnd, const Stamp& end, const StreamChecker& checker, std::uint64_t bytes,
                 std::int64_t sideCpuNs = -1);

}  // namespace bench
