// Each event of a port and the device mask bit that stands for it, in the
// order a set's handlers run: error first, then the received bytes, ...
#pragma once

#include <array>
#include <utility>

#include "com_types.h"

namespace serial {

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

}  // namespace serial
