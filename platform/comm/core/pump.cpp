#include "comm/core/pump.h"

#include <algorithm>
#include <ctime>

#include "comm/core/wake.h"

namespace comm::detail {
namespace {

timespec Remaining(Clock::time_point deadline) {
  const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A thread's pumped devices; a thread that ends hands them back.
struct ThreadPumps {
  // The wake descriptor is made first, so it is closed after the devices let it go.
  PumpList list{ThreadWakeFd()};
  ~ThreadPumps() {
    std::vector<std::shared_ptr<Pumpable>> left;
    list.CopyTo(left);
    for (auto& d : left) d->Detach(list);
  }
};

}  // namespace

void PumpList::Add(std::shared_ptr<Pumpable> device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
}

void PumpList::Remove(const Pumpable* device) {
  std::shared_ptr<Pumpable> removed;  // let go of after the lock
  std::lock_guard lock(mutex_);
  auto it = std::find_if(devices_.begin(), devices_.end(), [device](auto& d) { return d.get() == device; });
  if (it == devices_.end()) return;
  removed = std::move(*it);
  devices_.erase(it);
}

void PumpList::CopyTo(std::vector<std::shared_ptr<Pumpable>>& out) const {
  std::lock_guard lock(mutex_);
  out.assign(devices_.begin(), devices_.end());
}

bool PumpList::Empty() const {
  std::lock_guard lock(mutex_);
  return devices_.empty();
}

PumpList& ThreadPumped() {
  thread_local ThreadPumps pumps;
  return pumps.list;
}

void PumpRound(const PumpList& list, Clock::time_point deadline) {
  thread_local std::vector<pollfd> fds;
  thread_local std::vector<std::shared_ptr<Pumpable>> round;
  const int wakeFd = list.WakeFd();
  list.CopyTo(round);
  fds.assign(1, pollfd{wakeFd, POLLIN, 0});
  std::erase_if(round, [&](auto& d) { return !d->PreparePoll(wakeFd, fds, deadline); });
  // Preparing may already have done what the caller waits for: then look before sleeping.
  if (!TakeSelfWake()) {
    if (deadline == Clock::time_point::max()) {
      ppoll(fds.data(), fds.size(), nullptr, nullptr);
    } else {
      const timespec left = Remaining(deadline);
      ppoll(fds.data(), fds.size(), &left, nullptr);
    }
    if (fds[0].revents & POLLIN) DrainThreadWakeFd();
  }
  for (auto& d : round) d->FinishPoll(wakeFd, fds);
  round.clear();
}

}  // namespace comm::detail
