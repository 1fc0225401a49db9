#include "comm/core/wait.h"

#include <algorithm>
#include <optional>

#include "comm/core/pump.h"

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

}  // namespace

DWORD WaitForEvents(const std::vector<std::shared_ptr<Event>>& events, bool waitAll, DWORD milliseconds) {
  // A wait already satisfied (a request that completed as it started) needs
  // no waiter list, no copy and no pump: it returns what the full wait's
  // first look would.
  if (!waitAll) {
    if (std::optional<DWORD> now = TryAny(events)) return *now;
  }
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
  // A pumper keeps its devices moving whatever it waits for.
  const PumpList& pumped = ThreadPumped();
  while (!result) {
    const bool expired = Clock::now() >= deadline;
    if (expired && pumped.Empty()) break;
    PumpRound(pumped, deadline);
    result = attempt();
    if (expired) break;  // the one pass a zero or elapsed time-out allows
  }
  for (auto& e : unique) e->Waiters().Remove(wakeFd);
  return result.value_or(WAIT_TIMEOUT);
}

}  // namespace comm::detail
