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

  // Once a device request was to complete this event, its waiters do that
  // device's work. The event stays bound after the request ends: a thread
  // that waits on it again, for the next request on the same device, keeps
  // pumping meanwhile and needs no wake-up when that request starts.
  void BindTo(std::weak_ptr<Pumpable> device);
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
