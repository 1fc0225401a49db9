// A device watch served on the application's UI queue as the window serves it
// from its event loop: a thread waits for the watch's descriptor and hands
// the UI thread one call that takes the notices and gives each to
// `deliver`, then waits until that call has run before it waits again.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "comm/device_watch.h"
#include "toolkit/ui_queue.h"

namespace app::testing {

class WatchedDevices {
 public:
  // Create on the UI thread: the watch is taken from there.
  explicit WatchedDevices(std::function<void(const comm::DeviceNotice&)> deliver)
      : shared_(std::make_shared<Shared>(std::move(deliver))) {
    thread_ = std::thread([shared = shared_] { Wait(shared); });
  }
  ~WatchedDevices() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->taken.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(shared_->stopFd, &one, sizeof one);
    thread_.join();
  }
  WatchedDevices(const WatchedDevices&) = delete;
  WatchedDevices& operator=(const WatchedDevices&) = delete;

 private:
  struct Shared {
    explicit Shared(std::function<void(const comm::DeviceNotice&)> d) : deliver(std::move(d)) {}
    ~Shared() { ::close(stopFd); }
    comm::DeviceWatch watch;
    std::function<void(const comm::DeviceNotice&)> deliver;
    int stopFd = eventfd(0, EFD_CLOEXEC);
    std::mutex mutex;
    std::condition_variable taken;
    bool pending = false;
    bool stop = false;
  };

  static void Wait(const std::shared_ptr<Shared>& self) {
    Shared& shared = *self;
    pollfd fds[] = {{shared.watch.Fd(), POLLIN, 0}, {shared.stopFd, POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
      if (fds[1].revents) return;
      if (!fds[0].revents) continue;
      std::unique_lock lock(shared.mutex);
      shared.pending = true;
      // Runs after the test (and its watch) may have gone: then it does nothing.
      toolkit::MainUiQueue().Post([weak = std::weak_ptr<Shared>(self)] {
        auto s = weak.lock();
        if (!s) return;
        for (const comm::DeviceNotice& notice : s->watch.TakeNotices()) s->deliver(notice);
        std::lock_guard done(s->mutex);
        s->pending = false;
        s->taken.notify_all();
      });
      shared.taken.wait(lock, [&] { return !shared.pending || shared.stop; });
      if (shared.stop) return;
    }
  }
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace app::testing
