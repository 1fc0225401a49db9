// Manual- and auto-reset events.
#pragma once

#include <atomic>

#include "comm/core/handle_table.h"
#include "comm/core/wake.h"

namespace comm::detail {

class Event : public HandleObject {
 public:
  static constexpr HandleKind kHandleKind = HandleKind::kEvent;

  Event(bool manualReset, bool initialState)
      : HandleObject(kHandleKind), manualReset_(manualReset), signalled_(initialState) {}

  void Set();
  void Reset() { signalled_.store(false); }
  bool IsSignalled() const { return signalled_.load(); }
  // Whether a wait is satisfied now; an auto-reset event is reset by it.
  bool TryAcquire();

  WakeList& Waiters() { return waiters_; }

 private:
  const bool manualReset_;
  std::atomic<bool> signalled_;
  WakeList waiters_;
};

}  // namespace comm::detail
