#include "comm/net/silent_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace comm::detail {
namespace {

bool Set(int fd, int level, int option, int value, int& err) {
  if (setsockopt(fd, level, option, &value, sizeof value) == 0) return true;
  err = errno;
  return false;
}

}  // namespace

bool WatchForSilence(int fd, const SilenceBounds& bounds, int& err) {
  // The user timeout also decides when unanswered probes end the connection
  // (it then stands in for the probe count): set to the last probe's time, it
  // ends a quiet connection there, and one with data in flight as long after
  // that data went out.
  const auto userTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(bounds.Bound());
  return Set(fd, SOL_SOCKET, SO_KEEPALIVE, 1, err) &&
         Set(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(bounds.idle.count()), err) &&
         Set(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(bounds.interval.count()), err) &&
         Set(fd, IPPROTO_TCP, TCP_KEEPCNT, bounds.probes, err) &&
         Set(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(userTimeout.count()), err);
}

}  // namespace comm::detail
