// Waiting on events; a waiter does the work of the devices bound to them.
#pragma once

#include <memory>
#include <vector>

#include "comm/core/event.h"

namespace comm::detail {

// WAIT_OBJECT_0 + index, WAIT_TIMEOUT, never WAIT_FAILED.
DWORD WaitForEvents(const std::vector<std::shared_ptr<Event>>& events, bool waitAll, DWORD milliseconds);

}  // namespace comm::detail
