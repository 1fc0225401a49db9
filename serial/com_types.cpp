#include "com_types.h"

#include <array>
#include <utility>

namespace serial {
namespace {

constexpr std::array<std::int32_t, 16> kBaudRates = {
    0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Each event and the device mask bit that stands for it.
constexpr std::array<std::pair<TComEvent, comm::DWORD>, 10> kEventMaskBits = {{
    {evRxChar, comm::EV_RXCHAR},
    {evTxEmpty, comm::EV_TXEMPTY},
    {evRxFlag, comm::EV_RXFLAG},
    {evRing, comm::EV_RING},
    {evBreak, comm::EV_BREAK},
    {evCTS, comm::EV_CTS},
    {evDSR, comm::EV_DSR},
    {evError, comm::EV_ERR},
    {evRLSD, comm::EV_RLSD},
    {evRx80Full, comm::EV_RX80FULL},
}};

}  // namespace

std::int32_t BaudRateValue(TBaudRate rate) {
  return rate < kBaudRates.size() ? kBaudRates[rate] : 0;
}

comm::DWORD EventsToCommMask(TComEvents events) {
  comm::DWORD mask = 0;
  for (auto [event, bit] : kEventMaskBits)
    if (events.Contains(event)) mask |= bit;
  return mask;
}

TComEvents CommMaskToEvents(comm::DWORD mask) {
  TComEvents events;
  for (auto [event, bit] : kEventMaskBits)
    if (mask & bit) events.Include(event);
  return events;
}

}  // namespace serial
