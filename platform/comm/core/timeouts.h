// The read and write time-out rules of the classic serial API.
#pragma once

#include <chrono>
#include <optional>

#include "comm/comm.h"

namespace comm::detail {

using Millis = std::chrono::milliseconds;

struct ReadPlan {
  bool returnAtOnce = false;       // take what is queued now, maybe nothing
  bool completeOnAnyByte = false;  // end as soon as at least one byte is there
  std::optional<Millis> total;     // from the start of the read
  std::optional<Millis> interval;  // between two bytes, from the first byte on
};

ReadPlan PlanRead(const COMMTIMEOUTS& t, DWORD count);
std::optional<Millis> WriteTotal(const COMMTIMEOUTS& t, DWORD count);

}  // namespace comm::detail
