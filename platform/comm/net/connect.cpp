/*
 * Makes TCP connections that cannot block past a caller's deadline. ConnectWithin hands the
 * endpoints one by one to ConnectOne, which starts a non-blocking connect and waits for its end in
 * PollWithin. The deadline is one absolute time shared by the whole list, so a slow endpoint
 * leaves less for those after it.
 */
#include "comm/net/connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace comm::detail {
namespace {

using Clock = std::chrono::steady_clock;

int ConnectOne(const Endpoint& endpoint, Clock::time_point deadline, int& err) {
  const int fd = socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  // Clears what an earlier endpoint left in `err`; a connect that succeeds at once would otherwise
  // be taken for that failure.
  err = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0) {
    // SO_ERROR then tells how it ended.
    err = errno == EINPROGRESS || errno == EINTR ? (PollWithin(fd, POLLOUT, deadline) ? 0 : ETIMEDOUT) : errno;
    socklen_t size = sizeof err;
    if (err == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  }
  if (err != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

short PollWithin(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, events, 0};
    // The cap keeps the count within an int; a longer wait loops, 150 s as 60, 60 and 30.
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready > 0) return p.revents;
    if (ready < 0 && errno != EINTR) return POLLERR;
  }
}

int ConnectWithin(const std::vector<Endpoint>& endpoints, Clock::time_point deadline, int& err) {
  // What an empty list reports.
  err = EADDRNOTAVAIL;
  for (const Endpoint& endpoint : endpoints) {
    const int fd = ConnectOne(endpoint, deadline, err);
    if (fd >= 0) return fd;
    if (err == ETIMEDOUT) break;  // no time left for the next
  }
  return -1;
}

}  // namespace comm::detail
