#include "comm/tty/interruptible_thread.h"

#include <pthread.h>
#include <signal.h>

namespace comm::detail {

namespace {

// Interrupts blocking calls of our helper threads; nothing else uses it.
int StopSignal() { return SIGRTMIN + 4; }

void OnStopSignal(int) {}

void InstallStopHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked call must return EINTR
    sigaction(StopSignal(), &action, nullptr);
  });
}

// How long to wait for the body before sending the signal again.
constexpr std::chrono::milliseconds kResignalPeriod{20};

}  // namespace

void InterruptibleThread::Start(Body body) {
  InstallStopHandler();
  stopping_.store(false, std::memory_order_release);
  finished_ = false;
  thread_ = std::thread([this, body = std::move(body)] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, StopSignal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    body();
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  });
}

void InterruptibleThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    changed_.notify_all();
  }
  std::unique_lock lock(mutex_);
  while (!finished_) {
    // The thread is not joined yet, so its handle stays valid for the signal.
    pthread_kill(thread_.native_handle(), StopSignal());
    changed_.wait_for(lock, kResignalPeriod, [this] { return finished_; });
  }
  lock.unlock();
  thread_.join();
}

bool InterruptibleThread::WaitForStop(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, period, [this] { return StopRequested(); });
}

}  // namespace comm::detail
