// Integer handles for devices and events, shared by every thread.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "comm/comm.h"

namespace comm::detail {

// What a handle stands for: a look-up checks it by this tag, which costs no
// run-time type search (a round trip looks handles up a dozen times).
enum class HandleKind { kDevice, kEvent };

// Anything a handle can stand for.
class HandleObject {
 public:
  explicit HandleObject(HandleKind kind) : kind_(kind) {}
  virtual ~HandleObject() = default;
  HandleKind Kind() const { return kind_; }
  // Called once when the handle is closed (a device ends its pending work).
  virtual void OnClose() {}

 private:
  const HandleKind kind_;
};

class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<HandleObject> object);
  // The object behind `handle` if it is a T (of T's kind), else nullptr.
  template <typename T>
  std::shared_ptr<T> Find(HANDLE handle) const {
    std::shared_ptr<HandleObject> object = FindObject(handle);
    if (!object || object->Kind() != T::kHandleKind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
  }
  // Takes the handle out of the table; the object lives on while anyone uses it.
  std::shared_ptr<HandleObject> Remove(HANDLE handle);

 private:
  std::shared_ptr<HandleObject> FindObject(HANDLE handle) const;

  mutable std::mutex mutex_;
  std::unordered_map<HANDLE, std::shared_ptr<HandleObject>> objects_;
  // Handles are never reused, so a stale handle cannot reach a newer object.
  HANDLE next_ = 0x100;
};

HandleTable& Handles();

}  // namespace comm::detail
