// Manual- and auto-reset events.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "handle_table.h"
#include "pump.h"
#include "wake.h"

namespace comm::detail {

class Event : public HandleObject {
 public:
  Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

  void Set();
  void Reset() { signalled_.store(false); }
  bool IsSignalled() const { return signalled_.load(); }
  // Whether a wait is satisfied now; an auto-reset event is reset by it.
  bool TryAcquire();

  // While a device request will complete this event, its waiters do that
  // device's work.
  void BindTo(std::weak_ptr<Pumpable> device);
  void Unbind();
  std::shared_ptr<Pumpable> BoundDevice() const;

  WakeList& Waiters() { return waiters_; }

 private:
  const bool manualReset_;
  std::atomic<bool> signalled_;
  WakeList waiters_;
  mutable std::mutex bindMutex_;
  std::weak_ptr<Pumpable> device_;
};

}  // namespace comm::detail
