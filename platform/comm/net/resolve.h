// A host's TCP addresses within a bound. getaddrinfo has none of its own: a
// numeric address is read on the caller's thread (no look-up), a name is
// looked up on a detached helper thread whose answer is dropped when it comes
// after the deadline; the helper ends when the resolver does (its own
// time-outs, resolv.conf's).
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace comm::detail {

struct Endpoint {
  sockaddr_storage address{};
  socklen_t size = 0;
};

// Results here are system codes: 0, an errno (positive) or a resolver's
// EAI_* code (negative), as GetLastErrno keeps them.
using HostLookup = std::function<int(const std::string& host, std::uint16_t port, std::vector<Endpoint>& found)>;

// getaddrinfo for a TCP stream; blocks as long as the resolver takes.
int LookUpHost(const std::string& host, std::uint16_t port, std::vector<Endpoint>& found);

// `host`'s addresses by `deadline`: 0 with `found` filled, or the failure;
// EAI_AGAIN (the resolver's own word for a look-up that timed out) once the
// deadline passed. `lookup` is what runs on the helper.
int ResolveWithin(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline,
                  std::vector<Endpoint>& found, const HostLookup& lookup = LookUpHost);

}  // namespace comm::detail
