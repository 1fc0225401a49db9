// Opening a network port: its name read, its host resolved, a connection
// made and, for rfc2217://, the option negotiated, each step within its
// bound, so that an open that cannot succeed fails within seconds with the
// step's own error:
//   name      ERROR_INVALID_NAME (EINVAL), WSAEPROTONOSUPPORT for another scheme
//   resolve   WSAHOST_NOT_FOUND ("Name or service not known"), WSATRY_AGAIN
//             (the resolver's own failure, or the bound passed), ...
//   connect   WSAECONNREFUSED, WSAETIMEDOUT, WSAENETUNREACH, ...
//   negotiate WSAETIMEDOUT, WSAEPROTONOSUPPORT (no COM-PORT-OPTION), WSAECONNRESET
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "comm/net/resolve.h"
#include "comm/net/silent_peer.h"
#include "comm/core/transport.h"

namespace comm::detail {

struct NetworkBounds {
  std::chrono::milliseconds resolve{3000};
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds negotiate{3000};
  // A settings change's answers, and the socket taking a command.
  std::chrono::milliseconds answer{3000};
  // A connection whose peer went silent ends within silence.Bound() (25 s).
  SilenceBounds silence;
};

// OpenNetworkTransport (transport.h) with these bounds and this look-up.
std::unique_ptr<Transport> OpenNetworkTransportWithin(const std::string& name, const NetworkBounds& bounds,
                                                      const HostLookup& lookup, DWORD& error);

}  // namespace comm::detail
