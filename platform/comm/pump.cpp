#include "detail/pump.h"

#include <algorithm>
#include <ctime>

#include "detail/wake.h"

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
  int wakeFd = ThreadWakeFd();
  std::vector<std::shared_ptr<Pumpable>> devices;
  ~ThreadPumps() {
    for (auto& d : devices) d->Detach(wakeFd);
  }
};

}  // namespace

std::vector<std::shared_ptr<Pumpable>>& ThreadPumped() {
  thread_local ThreadPumps pumps;
  return pumps.devices;
}

void PumpRound(int wakeFd, const std::vector<std::shared_ptr<Pumpable>>& devices, Clock::time_point deadline) {
  thread_local std::vector<pollfd> fds;
  fds.assign(1, pollfd{wakeFd, POLLIN, 0});
  for (auto& d : devices) d->PreparePoll(wakeFd, fds, deadline);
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
  for (auto& d : devices) d->FinishPoll(wakeFd, fds);
}

}  // namespace comm::detail
