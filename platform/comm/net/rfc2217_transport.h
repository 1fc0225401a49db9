// rfc2217://HOST:PORT: an access server's serial port through RFC 2217 (the
// Telnet COM-PORT-OPTION) over TCP, Rfc2217Client speaking the protocol. The
// device core's pumper reads everything with the data, notices included: no
// thread of its own. Only the open, a settings change, and a command behind
// 4 KiB the socket has not taken yet wait for the server, each within a bound.
//
//  Configure             SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE and
//                        SET-CONTROL (flow control), the answers awaited: one
//                        other than asked, or none within the bound, is
//                        ERROR_INVALID_PARAMETER, as a driver's reverted bit
//  ReadBack              the values the server acknowledged
//  Escape                SET-CONTROL (DTR, RTS, BREAK), answers not awaited
//  ModemStatus           the last NOTIFY-MODEMSTATE; its changes are events
//  line errors           NOTIFY-LINESTATE, beside the data
//  DiscardDriverBuffers  PURGE-DATA, and the input the socket holds dropped
//  OutputHeld            from the server's FLOWCONTROL-SUSPEND to its RESUME
//  Write                 0xFF doubled
//
// We never send FLOWCONTROL-SUSPEND ourselves: a full receive queue stops
// the core reading the socket, TCP's window then holds the server, and the
// server holds its device by the line's own flow control.
#pragma once

#include <chrono>
#include <memory>

#include "comm/core/transport.h"

namespace comm::detail {

// Negotiates over a connected non-blocking TCP socket, which it owns, until
// `deadline`. nullptr with `err` when that fails: ETIMEDOUT, EPROTONOSUPPORT
// (the server refused the COM-PORT-OPTION), ECONNRESET (it hung up).
// `answerBound` bounds each later wait for the server.
std::unique_ptr<Transport> OpenRfc2217Transport(int fd, std::chrono::steady_clock::time_point deadline,
                                                std::chrono::milliseconds answerBound, int& err);

}  // namespace comm::detail
