/*
 * Turns a port name into a ready transport: parse, resolve, connect, watch for silence and, for
 * rfc2217, negotiate. Each timed step takes its deadline from the clock as it starts, so the
 * default bounds add up to at most about 3 + 3 + 3 s. The first step to fail ends the open with
 * nullptr, its code set as the last error and copied to `error`.
 */
#include "comm/net/open.h"

#include <unistd.h>

#include <cerrno>

#include "comm/core/last_error.h"
#include "comm/net/address.h"
#include "comm/net/connect.h"
#include "comm/net/rfc2217_transport.h"
#include "comm/net/socket_transport.h"

namespace comm::detail {
namespace {

using Clock = std::chrono::steady_clock;

// `code` as GetLastErrno keeps it: an errno, or a resolver's (negative) code.
std::unique_ptr<Transport> Fail(int code, DWORD& error) {
  // The sign alone tells the two apart: ETIMEDOUT is positive, glibc's EAI_AGAIN is -3.
  if (code > 0)
    SetLastErrorFromErrno(code);
  else
    SetLastErrorFromResolver(code);
  error = GetLastError();
  return nullptr;
}

}  // namespace

std::unique_ptr<Transport> OpenNetworkTransportWithin(const std::string& name, const NetworkBounds& bounds,
                                                      const HostLookup& lookup, DWORD& error) {
  int err = 0;
  const std::optional<NetAddress> address = ParseNetAddress(name, err);
  if (!address) {
    if (err != EINVAL) return Fail(err, error);
    SetLastErrorWithErrno(ERROR_INVALID_NAME, EINVAL);
    error = ERROR_INVALID_NAME;
    return nullptr;
  }
  std::vector<Endpoint> endpoints;
  if (const int code = ResolveWithin(address->host, address->port, Clock::now() + bounds.resolve, endpoints, lookup))
    return Fail(code, error);
  const int fd = ConnectWithin(endpoints, Clock::now() + bounds.connect, err);
  if (fd < 0) return Fail(err, error);
  if (!WatchForSilence(fd, bounds.silence, err)) {
    // No transport owns the descriptor yet, so it is closed here.
    close(fd);
    return Fail(err, error);
  }
  if (address->scheme == NetAddress::Scheme::kSocket) return MakeSocketTransport(fd);
  // The transport owns `fd` from this call on, also when negotiation fails: its destructor closes
  // the socket, and a close() here would be a second one.
  auto transport = OpenRfc2217Transport(fd, Clock::now() + bounds.negotiate, bounds.answer, err);
  return transport ? std::move(transport) : Fail(err, error);
}

std::unique_ptr<Transport> OpenNetworkTransport(const std::string& name, DWORD& error) {
  return OpenNetworkTransportWithin(name, NetworkBounds{}, LookUpHost, error);
}

}  // namespace comm::detail
