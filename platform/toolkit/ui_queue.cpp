#include "ui_queue.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "exception_display.h"
#include "wake_fd.h"

namespace toolkit {

UiQueue::UiQueue()
    : uiThread_(std::this_thread::get_id()), pollWake_(OpenWakeFd()) {}

UiQueue::~UiQueue() { close(pollWake_); }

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
  WakePoll();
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
  // Without an event loop's watch, the descriptors ready now are part of the turn too.
  if (!watchHook_ && std::any_of(watches_.begin(), watches_.end(), [](auto& w) { return !w.paused; })) {
    std::unique_lock lock(mutex_);
    PollWatches(lock, Clock::now());
  }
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
    // Always asleep in poll(): on the watched descriptors and the wake descriptor.
    if (calls_.empty() && wakeups_ == seen)
      PollWatches(lock, deadline);
    else
      lock.unlock();
    if (deadline && Clock::now() >= *deadline) return done();
  }
}

void UiQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakeups_;
  }
  WakePoll();
}

void UiQueue::WakePoll() {
  {
    std::lock_guard lock(mutex_);
    if (!polling_) return;
  }
  SignalWakeFd(pollWake_);
}

void UiQueue::PollWatches(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) {
  // Set under the lock that saw nothing ready: a call or Wake() after it writes the eventfd.
  polling_ = true;
  lock.unlock();
  std::vector<pollfd> fds(1, pollfd{pollWake_, POLLIN, 0});
  for (const Watched& w : watches_)
    if (!w.paused) fds.push_back(pollfd{w.fd, POLLIN, 0});
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
  }
  poll(fds.data(), fds.size(), timeout);
  lock.lock();
  polling_ = false;
  lock.unlock();
  if (fds[0].revents) ClearWakeFd(pollWake_);
  // A watch that a ready one ended (or paused) is not run.
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = FindWatch(fds[i].fd);
    if (it == watches_.end() || it->paused) continue;
    const std::function<void()> ready = it->ready;
    try {
      ready();
    } catch (...) {
      ShowException(std::current_exception());
    }
  }
}

void UiQueue::SetWatchHook(WatchHook hook) {
  for (Watched& w : watches_)
    if (w.stop) std::exchange(w.stop, nullptr)();
  watchHook_ = std::move(hook);
  for (Watched& w : watches_) StartWatching(w);
}

void UiQueue::StartWatching(Watched& watched) {
  if (watchHook_ && !watched.paused && !watched.stop) watched.stop = watchHook_(watched.fd, watched.ready);
}

void UiQueue::Watch(int fd, std::function<void()> ready) {
  watches_.push_back(Watched{fd, std::move(ready), false, nullptr});
  StartWatching(watches_.back());
}

std::vector<UiQueue::Watched>::iterator UiQueue::FindWatch(int fd) {
  return std::find_if(watches_.begin(), watches_.end(), [fd](auto& w) { return w.fd == fd; });
}

void UiQueue::PauseWatch(int fd, bool paused) {
  auto it = FindWatch(fd);
  if (it == watches_.end() || it->paused == paused) return;
  it->paused = paused;
  if (paused && it->stop) std::exchange(it->stop, nullptr)();
  StartWatching(*it);
}

void UiQueue::Unwatch(int fd) {
  auto it = FindWatch(fd);
  if (it == watches_.end()) return;
  StopWatching stop = std::move(it->stop);
  watches_.erase(it);
  if (stop) stop();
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
