// Integer handles for devices and events, shared by every thread.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "comm/comm.h"

namespace comm::detail {

// Anything a handle can stand for.
class HandleObject {
 public:
  virtual ~HandleObject() = default;
  // Called once when the handle is closed (a device ends its pending work).
  virtual void OnClose() {}
};

class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<HandleObject> object);
  // The object behind `handle` if it is a T, else nullptr.
  template <typename T>
  std::shared_ptr<T> Find(HANDLE handle) const {
    return std::dynamic_pointer_cast<T>(FindObject(handle));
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
