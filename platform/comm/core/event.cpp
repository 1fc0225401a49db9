/*
 * Stores the signal before waking waiters, so a woken thread's TryAcquire can find it set.
 */
#include "comm/core/event.h"

namespace comm::detail {

void Event::Set() {
  signalled_.store(true);
  waiters_.WakeAll();
}

bool Event::TryAcquire() {
  if (manualReset_) return signalled_.load();
  bool expected = true;
  return signalled_.compare_exchange_strong(expected, false);
}

}  // namespace comm::detail
