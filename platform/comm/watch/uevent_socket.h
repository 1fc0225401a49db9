// The kernel's uevent netlink socket: opened on udev's group when a udev
// daemon runs (it re-broadcasts each event once the node has its permissions),
// on the kernel's own otherwise; messages from any other sender are dropped.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <vector>

namespace comm::detail {

enum class UeventSource { kKernel = 1, kUdev = 2 };  // the multicast groups

// udev's when its control socket exists.
UeventSource PreferredUeventSource(const std::string& udevControl = "/run/udev/control");

// A non-blocking socket joined to `source`'s group, passing the senders'
// credentials and arrival times; -1 with errno where netlink is not allowed.
int OpenUeventSocket(UeventSource source);

enum class Received {
  kMessage,  // `size` bytes in `buffer`, from a sender `source` trusts
  kDropped,  // from anyone else, or cut short: read and thrown away
  kNone,     // nothing waiting
};

// Takes one datagram. Only the kernel (port id 0) is trusted on its group;
// on udev's, only a process of uid 0 (its credentials, not the message).
Received ReceiveUevent(int fd, UeventSource source, std::vector<char>& buffer, std::size_t& size,
                       timespec& arrival);

}  // namespace comm::detail
