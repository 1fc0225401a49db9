// One epoll descriptor over the uevent socket and an eventfd the virtual
// ports signal. Nothing is read until the owner takes the notices, and
// nothing wakes the owner but the machine's device events: no timer.
#include "comm/device_watch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "comm/watch/device_identity.h"
#include "comm/watch/uevent_message.h"
#include "comm/watch/uevent_socket.h"
#include "comm/virtual/notices.h"
#include "toolkit/wake_fd.h"

namespace comm {
namespace {

struct Stamped {
  timespec at;
  DeviceNotice notice;
};

bool Earlier(const Stamped& a, const Stamped& b) {
  return a.at.tv_sec != b.at.tv_sec ? a.at.tv_sec < b.at.tv_sec : a.at.tv_nsec < b.at.tv_nsec;
}

int Checked(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
  return fd;
}

void Watch(int epoll, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0)
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
}

}  // namespace

struct DeviceWatch::State : detail::NoticeSink {
  State() {
    try {
      epoll = Checked(epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
      wake = Checked(toolkit::OpenWakeFd(), "eventfd");
      Watch(epoll, wake);
      // Without netlink (a container), the virtual ports are still reported.
      uevents = detail::OpenUeventSocket(source);
      if (uevents >= 0) Watch(epoll, uevents);
    } catch (...) {
      Close();
      throw;
    }
    detail::SubscribeVirtualNotices(this);
  }
  ~State() override {
    detail::UnsubscribeVirtualNotices(this);
    Close();
  }

  void Close() {
    for (int fd : {uevents, wake, epoll})
      if (fd >= 0) ::close(fd);
  }

  // Under the lock with TakeNotices' reset of the eventfd: the descriptor is
  // readable exactly while notices wait.
  void Notify(const DeviceNotice& notice) override {
    std::lock_guard lock(mutex);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    virtualNotices.push_back({now, notice});
    toolkit::SignalWakeFd(wake);
  }

  std::vector<Stamped> TakeVirtual() {
    std::lock_guard lock(mutex);
    toolkit::ClearWakeFd(wake);
    return std::exchange(virtualNotices, {});
  }

  std::vector<Stamped> TakeKernel() {
    std::vector<Stamped> taken;
    if (uevents < 0) return taken;
    for (;;) {
      std::size_t size = 0;
      timespec at{};
      const detail::Received r = detail::ReceiveUevent(uevents, source, buffer, size, at);
      if (r == detail::Received::kNone) break;
      if (r != detail::Received::kMessage) continue;
      const auto message = detail::ParseUevent(std::string_view(buffer.data(), size));
      if (!message) continue;
      auto notice = detail::TtyNoticeOf(*message);
      if (!notice) continue;
      // The kernel names no identity; read it while the device is there.
      if (notice->action == DeviceNotice::Action::kAdded && notice->identity.Empty())
        notice->identity = detail::IdentifyTty(notice->port);
      taken.push_back({at, std::move(*notice)});
    }
    return taken;
  }

  const detail::UeventSource source = detail::PreferredUeventSource();
  int epoll = -1;
  int wake = -1;
  int uevents = -1;
  std::vector<char> buffer;
  std::mutex mutex;
  std::vector<Stamped> virtualNotices;
};

DeviceWatch::DeviceWatch() : state_(new State) {}

DeviceWatch::~DeviceWatch() { delete state_; }

int DeviceWatch::Fd() const { return state_->epoll; }

std::vector<DeviceNotice> DeviceWatch::TakeNotices() {
  const std::vector<Stamped> kernel = state_->TakeKernel();
  const std::vector<Stamped> virtuals = state_->TakeVirtual();
  std::vector<Stamped> all;
  all.reserve(kernel.size() + virtuals.size());
  std::merge(kernel.begin(), kernel.end(), virtuals.begin(), virtuals.end(), std::back_inserter(all), Earlier);
  std::vector<DeviceNotice> notices;
  notices.reserve(all.size());
  for (Stamped& s : all) notices.push_back(std::move(s.notice));
  return notices;
}

}  // namespace comm
