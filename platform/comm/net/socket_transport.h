// socket://HOST:PORT: raw TCP, the data and nothing else. Line settings are
// accepted and kept by the device core (GetCommState reads them back), there
// being nobody to send them to. Modem lines are reported absent, as on a
// pseudo-terminal: all low, no line event ever, DTR, RTS and BREAK accepted
// as no-ops. Refusing them instead would fail nothing the core does (it sets
// DTR and RTS with every block and ignores the result) and only the user's
// own toggles, which the tester and the component already take as a pty takes
// them.
#pragma once

#include <memory>

#include "comm/core/transport.h"

namespace comm::detail {

// Over a connected non-blocking TCP socket, which it owns.
std::unique_ptr<Transport> MakeSocketTransport(int fd);

}  // namespace comm::detail
