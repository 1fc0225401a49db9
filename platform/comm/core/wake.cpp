#include "comm/core/wake.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "toolkit/wake_fd.h"

namespace comm::detail {
namespace {

thread_local int tWakeFd = -1;
// A waiter that wakes itself (its pump ended the request it waits for) needs
// no system call: it looks at this flag before it sleeps.
thread_local bool tSelfWoken = false;

struct ThreadWaker {
  int fd = -1;
  ThreadWaker() {
    fd = toolkit::OpenWakeFd();
    if (fd < 0) std::abort();  // out of descriptors: no way to wait at all
    tWakeFd = fd;
  }
  ~ThreadWaker() {
    tWakeFd = -1;
    close(fd);
  }
};

}  // namespace

int ThreadWakeFd() {
  thread_local ThreadWaker waker;
  return waker.fd;
}

bool TakeSelfWake() { return std::exchange(tSelfWoken, false); }

void DrainThreadWakeFd() {
  toolkit::ClearWakeFd(ThreadWakeFd());
}

void Wake(int fd) {
  if (fd == tWakeFd) {
    tSelfWoken = true;
    return;
  }
  toolkit::SignalWakeFd(fd);
}

void WakeList::Add(int fd) {
  std::lock_guard lock(mutex_);
  fds_.push_back(fd);
}

void WakeList::Remove(int fd) {
  std::lock_guard lock(mutex_);
  auto it = std::find(fds_.begin(), fds_.end(), fd);
  if (it != fds_.end()) fds_.erase(it);
}

void WakeList::WakeAll() {
  std::lock_guard lock(mutex_);
  for (int fd : fds_) Wake(fd);
}

void PumperWake::Set(int fd) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
}

int PumperWake::Fd() const {
  std::lock_guard lock(mutex_);
  return fd_;
}

void PumperWake::Wake() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) comm::detail::Wake(fd_);
}

}  // namespace comm::detail
