// The far end of a virtual pair for the line-edge runs: it toggles its DTR
// (the near end's DSR) and times until the side under test answers through an
// eventfd, the same for every side.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LineEdgeFarEnd {
 public:
  explicit LineEdgeFarEnd(int answerFd) : answerFd_(answerFd) {}
  LineEdgeFarEnd(const LineEdgeFarEnd&) = delete;
  LineEdgeFarEnd& operator=(const LineEdgeFarEnd&) = delete;
  ~LineEdgeFarEnd() { Join(); }

  // Opens the virtual port `portName` and toggles `warmup` + `count` times;
  // `onDone` runs on the far end's thread at the end.
  void Start(const std::string& portName, int warmup, int count, std::function<void()> onDone = {});
  void Join();
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Valid after Join(): the samples, and the side's CPU time over them
  // (every thread of this process but the far end's).
  const std::vector<double>& samplesUs() const { return samplesUs_; }
  std::int64_t sideCpuNs() const { return sideCpuNs_; }
  const std::string& error() const { return error_; }

 private:
  bool AwaitAnswer(int timeoutMs);
  void Run(const std::string& portName, int warmup, int count);

  int answerFd_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::function<void()> onDone_;
  std::vector<double> samplesUs_;
  std::int64_t sideCpuNs_ = -1;
  std::string error_;
};

// What the side under test calls when it has seen a DSR change.
void AnswerLineEdge(int answerFd);

}  // namespace bench
