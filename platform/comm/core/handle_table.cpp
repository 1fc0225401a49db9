/*
 * Maps increasing integers to shared objects under one mutex, which guards the counter as well.
 */
#include "comm/core/handle_table.h"

namespace comm::detail {

HANDLE HandleTable::Add(std::shared_ptr<HandleObject> object) {
  std::lock_guard lock(mutex_);
  const HANDLE handle = next_;
  next_ += 4;
  objects_.emplace(handle, std::move(object));
  return handle;
}

// Moves the table's reference out to the caller, so if it is the last one, the object is destroyed
// after the lock is released.
std::shared_ptr<HandleObject> HandleTable::Remove(HANDLE handle) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  if (it == objects_.end()) return nullptr;
  auto object = std::move(it->second);
  objects_.erase(it);
  return object;
}

std::shared_ptr<HandleObject> HandleTable::FindObject(HANDLE handle) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  // The reference is copied under the lock, so a concurrent Remove cannot free the object first.
  return it == objects_.end() ? nullptr : it->second;
}

HandleTable& Handles() {
  // Never destroyed: threads may still close handles while the process exits.
  static auto* table = new HandleTable;
  return *table;
}

}  // namespace comm::detail
