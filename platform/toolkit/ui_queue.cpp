#include "ui_queue.h"

#include "exception_display.h"

namespace toolkit {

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
  uiWake_.notify_all();
  if (hook) hook();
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
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakeups_;
    // Checked after taking `seen`: a change made later comes with a Wake().
    lock.unlock();
    if (done()) return true;
    lock.lock();
    auto ready = [&] { return !calls_.empty() || wakeups_ != seen; };
    if (!deadline) {
      uiWake_.wait(lock, ready);
    } else if (!uiWake_.wait_until(lock, *deadline, ready)) {
      lock.unlock();
      return done();
    }
  }
}

void UiQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakeups_;
  }
  uiWake_.notify_all();
}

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
