/*
 * Opens a netlink socket on one uevent group and takes datagrams off it one at a time. The same
 * source value must go to OpenUeventSocket and ReceiveUevent, since the first joins its group and
 * the second judges the sender by it. ReceiveUevent does not wait for data, so a caller can repeat
 * it until kNone to empty the socket.
 */
#include "comm/watch/uevent_socket.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace comm::detail {

// Large enough for any uevent (the kernel's are at most 2 KiB, udev's a few).
constexpr std::size_t kMaxMessage = 16 * 1024;
// Room for a burst of events (a hub with several adapters plugged in).
constexpr int kReceiveBuffer = 1 << 20;

UeventSource PreferredUeventSource(const std::string& udevControl) {
  struct stat st {};
  return ::stat(udevControl.c_str(), &st) == 0 ? UeventSource::kUdev : UeventSource::kKernel;
}

int OpenUeventSocket(UeventSource source) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // The enum values double as the group bit mask: kKernel sets bit 0, kUdev bit 1.
  address.nl_groups = static_cast<unsigned>(source);
  // Unlike the two options above, this one is required: ReceiveUevent drops udev messages that
  // come without credentials.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

Received ReceiveUevent(int fd, UeventSource source, std::vector<char>& buffer, std::size_t& size,
                       timespec& arrival) {
  buffer.resize(kMaxMessage);
  sockaddr_nl sender{};
  iovec io{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(timespec))];
  msghdr msg{};
  msg.msg_name = &sender;
  msg.msg_namelen = sizeof sender;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Events lost to a full buffer: what follows is still worth reading.
    return errno == ENOBUFS ? Received::kDropped : Received::kNone;
  }
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) return Received::kDropped;
  ucred credentials{};
  // The zeroed credentials would read as uid 0, so this flag must show that real ones arrived.
  bool withCredentials = false;
  // A fallback for a message without a timestamp, as the result of setting SO_TIMESTAMPNS is not
  // checked; the loop overwrites it when the socket supplies one.
  clock_gettime(CLOCK_REALTIME, &arrival);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
      withCredentials = true;
    } else if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len == CMSG_LEN(sizeof(timespec))) {
      std::memcpy(&arrival, CMSG_DATA(c), sizeof arrival);
    }
  }
  if (msg.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK) return Received::kDropped;
  const bool trusted = source == UeventSource::kKernel
                           ? sender.nl_pid == 0
                           : sender.nl_pid != 0 && withCredentials && credentials.uid == 0;
  if (!trusted) return Received::kDropped;
  // The buffer stays kMaxMessage long; only the first size bytes belong to this message, and size
  // is left alone on the other results.
  size = static_cast<std::size_t>(n);
  return Received::kMessage;
}

}  // namespace comm::detail
