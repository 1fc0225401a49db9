#include "ui_queue.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "exception_display.h"

namespace toolkit {
namespace {

// Sleeps while `word` holds `seen`, at most until `deadline`; returns at
// once when it no longer does.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen,
               std::optional<UiQueue::Clock::time_point> deadline) {
  timespec timeout{};
  if (deadline) {
    const auto left = std::max(*deadline - UiQueue::Clock::now(), UiQueue::Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
  }
  // Interrupted or woken, the caller looks again either way.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, deadline ? &timeout : nullptr,
          nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

UiQueue::UiQueue() : uiThread_(std::this_thread::get_id()) {}

void UiQueue::BindToCurrentThread() { uiThread_ = std::this_thread::get_id(); }

bool UiQueue::IsUiThread() const { return uiThread_.load() == std::this_thread::get_id(); }

void UiQueue::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wakeHook_ = std::move(hook);
}

void UiQueue::Post(std::function<void()> call) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    hook = wakeHook_;
  }
  Signal();
  if (hook) hook();
}

void UiQueue::Signal() {
  // Both sequentially consistent, as the sleeper's flag and its look at the
  // word: either it sees this count, or this sees it asleep.
  signals_.fetch_add(1);
  if (sleeping_.load()) FutexWakeAll(signals_);
}

bool UiQueue::ServeOne() {
  std::function<void()> call;
  {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return false;
    call = std::move(calls_.front());
    calls_.pop_front();
  }
  std::exception_ptr error;
  try {
    call();
  } catch (...) {
    error = std::current_exception();
  }
  call = nullptr;  // what it holds ends on this thread, before any error box
  if (error) ShowException(error);
  return true;
}

int UiQueue::ServePending() {
  std::size_t pending = PendingCount();
  int ran = 0;
  while (pending-- > 0 && ServeOne()) ++ran;
  return ran;
}

bool UiQueue::ServeUntil(const std::function<bool()>& done,
                         std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (done()) return true;
    if (ServeOne()) continue;
    if (deadline && Clock::now() >= *deadline) return done();
    sleeping_.store(true);
    const std::uint32_t seen = signals_.load();
    // Looked at after taking `seen`: a call or a change made later signals.
    if (PendingCount() == 0 && !done()) FutexWait(signals_, seen, deadline);
    sleeping_.store(false);
  }
}

void UiQueue::Wake() { Signal(); }

std::size_t UiQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

// Never destroyed: a worker thread may still be telling it that it ended
// while the process exits.
UiQueue& MainUiQueue() {
  static UiQueue* queue = new UiQueue;
  return *queue;
}

// Touch the queue during static initialisation so that its UI thread is the
// main thread even when a worker is the first to use it.
namespace {
[[maybe_unused]] const bool kMainQueueBound = (MainUiQueue(), true);
}

}  // namespace toolkit
