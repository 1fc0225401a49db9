// The event and wait functions of the public API.
#include <vector>

#include "comm.h"
#include "comm/core/event.h"
#include "comm/core/handle_table.h"
#include "comm/core/wait.h"

namespace comm {

using detail::Event;
using detail::Handles;

HANDLE CreateEvent(BOOL manualReset, BOOL initialState) {
  return Handles().Add(std::make_shared<Event>(manualReset, initialState));
}

BOOL SetEvent(HANDLE event) {
  auto e = Handles().Find<Event>(event);
  if (!e) return SetLastError(ERROR_INVALID_HANDLE), false;
  e->Set();
  return true;
}

BOOL ResetEvent(HANDLE event) {
  auto e = Handles().Find<Event>(event);
  if (!e) return SetLastError(ERROR_INVALID_HANDLE), false;
  e->Reset();
  return true;
}

// Serves any kind of object. The handle leaves the table before OnClose runs, so new look-ups
// already fail by then, while calls that found the object earlier keep it alive through their own
// pointers.
BOOL CloseHandle(HANDLE object) {
  auto o = Handles().Remove(object);
  if (!o) return SetLastError(ERROR_INVALID_HANDLE), false;
  o->OnClose();
  return true;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  constexpr DWORD kMaxObjects = 64;
  if (count == 0 || count > kMaxObjects || objects == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holding the events by shared pointer keeps them alive through the wait, even if a handle is
  // closed meanwhile.
  std::vector<std::shared_ptr<Event>> events;
  events.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    // Every handle is resolved before the wait begins, so one bad handle fails the call without
    // resetting an auto-reset event.
    auto e = Handles().Find<Event>(objects[i]);
    if (!e) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    events.push_back(std::move(e));
  }
  return detail::WaitForEvents(events, waitAll, milliseconds);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  // With one object, waiting for any and for all are the same; a signalled event gives
  // WAIT_OBJECT_0 + 0.
  return WaitForMultipleObjects(1, &object, false, milliseconds);
}

}  // namespace comm
