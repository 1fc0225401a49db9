// The transport over a kernel tty: a serial port or a pseudo-terminal.
//
//  operation             Linux mechanism                    pty                  real UART / USB adapter
//  Open                  open O_NONBLOCK, isatty, flock,    as UART              TIOCEXCL also stops
//                        TIOCEXCL, raw termios2                                  other users (not root)
//  Configure             TCSETS2 with BOTHER, read back     8 data bits, no      reverted bits refused
//                        with TCGETS2 (lines: the core)     parity forced        (speed within 3 %)
//  Read                  read(), PARMRK decoding,           no line errors       TIOCGICOUNT deltas
//                        TIOCGICOUNT deltas                                       tell errors apart
//  Write                 write()                            as UART              as pty
//  DriverInputCount      TIOCINQ (asked only when a full       as UART              as pty
//                        queue left input behind)
//  DriverOutputCount     TIOCOUTQ (+1 while TIOCSERGETLSR   always 0             what is still to send
//                        says the shift register is busy)
//  ModemStatus, Escape   TIOCMGET, TIOCMBIS/BIC, TIOCSBRK   all lines low,       real lines
//                                                           DTR/RTS no-ops
//  line changes          helper thread in TIOCMIWAIT        no thread            TIOCMGET every 50 ms
//                                                                                where the wait is missing
//  DiscardDriverBuffers  tcflush                            as UART              as pty
#pragma once

#include <memory>
#include <string>

#include "comm/core/transport.h"

namespace comm::detail {

// OpenTtyTransport (transport.h) is the way in. Failures: the errno table's
// value for the failed call; ERROR_INVALID_PARAMETER (ENOTTY) for a file that
// is not a terminal; ERROR_ACCESS_DENIED for a tty held by another open.
std::unique_ptr<Transport> OpenTtyTransport(const std::string& path, DWORD& error);

}  // namespace comm::detail
