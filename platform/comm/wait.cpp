#include "wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace comm::detail {
namespace {

std::optional<DWORD> TryAny(const std::vector<std::shared_ptr<Event>>& events) {
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i]->TryAcquire()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
  return std::nullopt;
}

std::optional<DWORD> TryAll(const std::vector<std::shared_ptr<Event>>& unique) {
  if (!std::all_of(unique.begin(), unique.end(), [](auto& e) { return e->IsSignalled(); })) return std::nullopt;
  std::vector<Event*> taken;
  for (auto& e : unique) {
    if (!e->TryAcquire()) {
      // Another waiter took one: give back what this one took and wait on.
      for (Event* t : taken) t->Set();
      return std::nullopt;
    }
    taken.push_back(e.get());
  }
  return WAIT_OBJECT_0;
}

timespec Remaining(Clock::time_point deadline) {
  const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

DWORD WaitForEvents(const std::vector<std::shared_ptr<Event>>& events, bool waitAll, DWORD milliseconds) {
  const Clock::time_point deadline = milliseconds == INFINITE
                                         ? Clock::time_point::max()
                                         : Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<std::shared_ptr<Event>> unique = events;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  auto attempt = [&] { return waitAll ? TryAll(unique) : TryAny(events); };

  const int wakeFd = ThreadWakeFd();
  TakeSelfWake();  // left over from an earlier wait
  // Listed before the first look, so a Set() after it cannot be missed.
  for (auto& e : unique) e->Waiters().Add(wakeFd);

  std::optional<DWORD> result = attempt();
  std::vector<std::shared_ptr<Pumpable>> devices;
  std::vector<pollfd> fds;
  while (!result) {
    devices.clear();
    for (auto& e : unique)
      if (auto d = e->BoundDevice(); d && std::find(devices.begin(), devices.end(), d) == devices.end())
        devices.push_back(std::move(d));
    const bool expired = Clock::now() >= deadline;
    if (expired && devices.empty()) break;

    fds.assign(1, pollfd{wakeFd, POLLIN, 0});
    Clock::time_point pollUntil = deadline;
    for (auto& d : devices) d->PreparePoll(wakeFd, fds, pollUntil);
    // Preparing may already have done what this wait is for: then look before sleeping.
    if (!TakeSelfWake()) {
      if (pollUntil == Clock::time_point::max()) {
        ppoll(fds.data(), fds.size(), nullptr, nullptr);
      } else {
        const timespec left = Remaining(pollUntil);
        ppoll(fds.data(), fds.size(), &left, nullptr);
      }
      if (fds[0].revents & POLLIN) DrainThreadWakeFd();
    }
    for (auto& d : devices) d->FinishPoll(wakeFd);
    result = attempt();
    if (expired) break;  // the one pass a zero or elapsed time-out allows
  }
  for (auto& e : unique) e->Waiters().Remove(wakeFd);
  return result.value_or(WAIT_TIMEOUT);
}

}  // namespace comm::detail
