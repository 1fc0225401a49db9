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
    device_ = std::move(device);
  }
  // A thread already waiting must start pumping the device.
  waiters_.WakeAll();
}

void Event::Unbind() {
  std::lock_guard lock(bindMutex_);
  device_.reset();
}

std::shared_ptr<Pumpable> Event::BoundDevice() const {
  std::lock_guard lock(bindMutex_);
  return device_.lock();
}

}  // namespace comm::detail
