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

void UiQueue::Send(std::function<void()> call) {
  if (IsUiThread()) {
    call();
    return;
  }
  if (std::exception_ptr error = Enqueue(std::make_shared<Call>(std::move(call), Mode::kSend), Stage::kDone))
    std::rethrow_exception(error);
}

void UiQueue::HandOver(std::function<void()> call) {
  if (IsUiThread()) {
    try {
      call();
    } catch (...) {
      ShowException(std::current_exception());
    }
    return;
  }
  Enqueue(std::make_shared<Call>(std::move(call), Mode::kHandOver), Stage::kTaken);
}

void UiQueue::Post(std::function<void()> call) {
  Enqueue(std::make_shared<Call>(std::move(call), Mode::kPost), std::nullopt);
}

std::exception_ptr UiQueue::Enqueue(std::shared_ptr<Call> call, std::optional<Stage> until) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    hook = wakeHook_;
  }
  uiWake_.notify_all();
  if (hook) hook();
  if (!until) return nullptr;
  std::unique_lock lock(mutex_);
  workerWake_.wait(lock, [&] { return call->stage >= *until; });
  // Taken out under the lock: the UI thread holds no reference to the
  // exception any more, so it ends on this thread.
  return std::move(call->error);
}

bool UiQueue::ServeOne() {
  std::shared_ptr<Call> call;
  {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return false;
    call = std::move(calls_.front());
    calls_.pop_front();
    call->stage = Stage::kTaken;
  }
  // Taking the call releases only a handing-over worker; a sender waits for
  // the end of its call, so waking it now would cost two context switches
  // for nothing.
  if (call->mode == Mode::kHandOver) workerWake_.notify_all();
  std::exception_ptr error;
  try {
    call->run();
  } catch (...) {
    error = std::current_exception();
  }
  call->run = nullptr;  // drop captures on this thread
  if (error && call->mode != Mode::kSend) ShowException(error);
  {
    std::lock_guard lock(mutex_);
    if (call->mode == Mode::kSend) call->error = std::move(error);
    call->stage = Stage::kDone;
  }
  workerWake_.notify_all();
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
