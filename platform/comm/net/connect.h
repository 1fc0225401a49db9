// A TCP connection made within a bound: a non-blocking connect, polled for
// its end with a deadline; and that wait, for any socket.
#pragma once

#include <chrono>
#include <vector>

#include "comm/net/resolve.h"

namespace comm::detail {

// Tries `endpoints` in order until one accepts. The connected descriptor
// (non-blocking, close-on-exec, TCP_NODELAY: a serial line's single bytes are
// not held back), or -1 with `err`: the last endpoint's errno, ETIMEDOUT once
// the deadline passed.
int ConnectWithin(const std::vector<Endpoint>& endpoints, std::chrono::steady_clock::time_point deadline, int& err);

// poll() on `fd` for `events` until `deadline`: what poll reported (a
// hang-up or error ends the wait too), 0 once the deadline passed.
short PollWithin(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace comm::detail
