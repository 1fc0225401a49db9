// A port's events in the order their handlers run (error first, then the
// received bytes, ...), each with the device mask bit that stands for it,
// and the one call that runs a set's handlers in that order.
#pragma once

#include <array>
#include <atomic>
#include <utility>

#include "com_types.h"

namespace serial {

class TCustomComPort;

inline constexpr std::array<std::pair<TComEvent, comm::DWORD>, 10> kComEventBits = {{
    {evError, comm::EV_ERR},
    {evRxChar, comm::EV_RXCHAR},
    {evTxEmpty, comm::EV_TXEMPTY},
    {evBreak, comm::EV_BREAK},
    {evRing, comm::EV_RING},
    {evCTS, comm::EV_CTS},
    {evDSR, comm::EV_DSR},
    {evRxFlag, comm::EV_RXFLAG},
    {evRLSD, comm::EV_RLSD},
    {evRx80Full, comm::EV_RX80FULL},
}};

// Calls the handling operation of each of `events`, in the delivery order.
// With `closed`, stops (returning false) once a handler has set it: the port
// closed under it, and nothing of the delivery may be touched any more.
bool DeliverComEvents(TCustomComPort& port, TComEvents events, const std::atomic<bool>* closed);

}  // namespace serial
