// Pending overlapped requests of a device, keyed by the caller's OVERLAPPED.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "comm/core/event.h"
#include "comm/core/pump.h"
#include "comm/core/timeouts.h"

namespace comm::detail {

struct Request {
  OVERLAPPED* overlapped = nullptr;
  std::shared_ptr<Event> done;
  Clock::time_point deadline = Clock::time_point::max();
};

struct ReadRequest : Request {
  std::uint8_t* destination = nullptr;
  DWORD wanted = 0;
  DWORD got = 0;
  ReadPlan plan;
  Clock::time_point totalDeadline = Clock::time_point::max();
};

struct WriteRequest : Request {
  // A copy: the caller's buffer may go away with an aborted request.
  std::vector<std::uint8_t> data;
  std::size_t sent = 0;
};

struct EventWaitRequest : Request {
  DWORD* mask = nullptr;
};

// Ends a request: fills the OVERLAPPED and signals its event.
inline void Finish(Request& request, DWORD status, DWORD transferred) {
  request.overlapped->Internal = status;
  request.overlapped->InternalHigh = transferred;
  request.done->Set();
}

}  // namespace comm::detail
