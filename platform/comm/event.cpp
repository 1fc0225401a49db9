#include "event.h"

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

void Event::BindTo(std::weak_ptr<Pumpable> device) {
  {
    std::lock_guard lock(bindMutex_);
    // Bound already (an event keeps its device): its waiters pump it.
    if (!device_.owner_before(device) && !device.owner_before(device_) && !device_.expired()) return;
    device_ = std::move(device);
  }
  // A thread already waiting must start pumping the device.
  waiters_.WakeAll();
}

std::shared_ptr<Pumpable> Event::BoundDevice() const {
  std::lock_guard lock(bindMutex_);
  return device_.lock();
}

}  // namespace comm::detail
