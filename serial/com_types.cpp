/*
 * Turns baud-rate members into numbers, and event sets into device masks and back, each through
 * one table.
 */
#include "com_types.h"

#include <array>

#include "com_event_order.h"

namespace serial {
namespace {

// Indexed by TBaudRate, so the order must follow the enumeration: br9600 is 7, and entry 7 is
// 9600.
constexpr std::array<std::int32_t, 16> kBaudRates = {
    0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

}  // namespace

std::int32_t BaudRateValue(TBaudRate rate) {
  return rate < kBaudRates.size() ? kBaudRates[rate] : 0;
}

comm::DWORD EventsToCommMask(TComEvents events) {
  comm::DWORD mask = 0;
  for (auto [event, bit] : kComEventBits)
    if (events.Contains(event)) mask |= bit;
  return mask;
}

TComEvents CommMaskToEvents(comm::DWORD mask) {
  TComEvents events;
  for (auto [event, bit] : kComEventBits)
    if (mask & bit) events.Include(event);
  return events;
}

}  // namespace serial
