// Calls handed from worker threads to the user-interface thread, and
// descriptors it watches (a port's event notice). The UI thread's event loop
// serves the queue (a wake-up hook tells it that a call arrived, a watch hook
// watches the descriptors); while the UI thread waits for a worker to end it
// serves these and nothing else, so no user input is handled inside a
// delivery. A worker that must wait for its call waits on its own event.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace toolkit {

class UiQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The constructing thread is the UI thread until BindToCurrentThread.
  UiQueue();
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  void BindToCurrentThread();
  bool IsUiThread() const;

  // Called on the handing thread each time a call arrives; the GUI uses it
  // to schedule ServePending on its event loop. Set it before workers start.
  void SetWakeHook(std::function<void()> hook);

  // Queues `call` from any thread, the UI thread too (it then runs once the
  // present call has returned); does not wait. What the call raises goes to
  // the default exception display.
  void Post(std::function<void()> call);

  // UI side. Runs one pending call; false when none was pending.
  bool ServeOne();
  // Runs the calls pending now (not those they add), then, unless an event
  // loop watches, the watches whose descriptors are readable now. Returns
  // how many calls ran.
  int ServePending();
  // Serves calls until `done()` holds, asleep in poll() on the watches while
  // none is pending. `done`
  // is re-checked after each call and on every Wake(), so whoever makes it
  // true from another thread calls Wake(). With a deadline, gives up then;
  // returns the last value of done().
  bool ServeUntil(const std::function<bool()>& done,
                  std::optional<Clock::time_point> deadline = std::nullopt);
  // Makes ServeUntil re-check its condition (a worker has ended).
  void Wake();

  std::size_t PendingCount() const;

  // Descriptors watched on the UI thread: `ready` runs there whenever the
  // descriptor is readable, in ServeUntil and ServePending or, with an event
  // loop, through its watch hook. So a device reaches its handlers with no
  // thread between. UI thread only, like the hook.
  using StopWatching = std::function<void()>;
  using WatchHook = std::function<StopWatching(int fd, std::function<void()> ready)>;
  // The event loop's own watch: it calls `ready` on the UI thread while `fd`
  // is readable, until the function it returned is called.
  void SetWatchHook(WatchHook hook);
  void Watch(int fd, std::function<void()> ready);
  // A paused watch is not polled (its owner cannot take what it announces now).
  void PauseWatch(int fd, bool paused);
  void Unwatch(int fd);

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  std::function<void()> wakeHook_;
  std::uint64_t wakeups_ = 0;
  std::atomic<std::thread::id> uiThread_;

  struct Watched {
    int fd;
    std::function<void()> ready;
    bool paused = false;
    StopWatching stop;  // the event loop's watch, while it watches
  };
  // Sleeps in poll() on the watches and the wake descriptor; runs the ready ones.
  void PollWatches(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline);
  // Makes a ServeUntil sleeping in poll() look again.
  void WakePoll();
  void StartWatching(Watched& watched);
  std::vector<Watched>::iterator FindWatch(int fd);

  // UI thread only.
  std::vector<Watched> watches_;
  WatchHook watchHook_;
  const int pollWake_;    // an eventfd
  bool polling_ = false;  // under mutex_: ServeUntil sleeps in poll()
};

// The application's queue; its UI thread is the process's main thread.
UiQueue& MainUiQueue();

}  // namespace toolkit
