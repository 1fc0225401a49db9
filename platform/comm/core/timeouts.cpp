/*
 * Turns COMMTIMEOUTS and a request's byte count into durations, where an empty optional means no
 * limit. Nothing here reads a clock; the caller applies the results.
 */
#include "comm/core/timeouts.h"

#include <algorithm>
#include <cstdint>

namespace comm::detail {
namespace {

// multiplier * count + constant, kept far from clock overflow (~30 years).
std::optional<Millis> Total(DWORD multiplier, DWORD constant, DWORD count) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  constexpr std::uint64_t kLongest = 1'000'000'000'000;
  // The 64-bit sum cannot wrap even with all three values at their largest. Multiplier 2, count
  // 100 and constant 50 give 250 ms.
  const std::uint64_t ms = std::min<std::uint64_t>(std::uint64_t{multiplier} * count + constant, kLongest);
  return Millis(static_cast<Millis::rep>(ms));
}

}  // namespace

ReadPlan PlanRead(const COMMTIMEOUTS& t, DWORD count) {
  ReadPlan plan;
  // Both MAXDWORD combinations must be tested before the general rule, which would take MAXDWORD
  // as a real interval of about 49 days.
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    plan.returnAtOnce = true;
    return plan;
  }
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
      t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD) {
    plan.completeOnAnyByte = true;
    plan.total = Millis(t.ReadTotalTimeoutConstant);
    return plan;
  }
  plan.total = Total(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
  if (t.ReadIntervalTimeout != 0) plan.interval = Millis(t.ReadIntervalTimeout);
  return plan;
}

std::optional<Millis> WriteTotal(const COMMTIMEOUTS& t, DWORD count) {
  return Total(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
}

}  // namespace comm::detail
