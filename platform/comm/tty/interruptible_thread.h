// A helper thread that may block in the kernel (TIOCMIWAIT has no other way
// out), stopped with a signal whose handler is installed without SA_RESTART so
// that the blocked call returns EINTR. A signal sent just before the thread
// enters the call is lost, so Stop() repeats it until the body has returned.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace comm::detail {

class InterruptibleThread {
 public:
  // The body should return soon after StopRequested() turns true; a blocking
  // call inside it fails with EINTR then.
  using Body = std::function<void()>;

  InterruptibleThread() = default;
  InterruptibleThread(const InterruptibleThread&) = delete;
  InterruptibleThread& operator=(const InterruptibleThread&) = delete;
  ~InterruptibleThread() { Stop(); }

  void Start(Body body);
  // Returns once the body has returned; does nothing when not started.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  bool StopRequested() const { return stopping_.load(std::memory_order_acquire); }
  // For a body that polls: waits up to `period`; true when asked to stop.
  bool WaitForStop(std::chrono::milliseconds period);

 private:
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

}  // namespace comm::detail
