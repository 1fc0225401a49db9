/*
 * Finds the USB identity behind a port name. A name is first tried as a virtual port, then reduced
 * to a bare tty name, whose sysfs directory is climbed until an ancestor carries both vendor and
 * product. Failures along the way end in an empty string or identity rather than an error, and
 * nothing is cached between calls.
 */
#include "comm/watch/device_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "comm/comm.h"
#include "comm/virtual/notices.h"

namespace comm::detail {
namespace {

// Also serves as the existence check, since realpath fails for a path that is not there.
std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// A sysfs attribute's first line; nullopt when there is none.
std::optional<std::string> ReadAttribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string value(buf, static_cast<std::size_t>(n));
  // The explicit length 2 keeps the NUL in the search set. With no match, find gives npos and min
  // leaves the value whole; "00\n" becomes "00".
  value.resize(std::min(value.find_first_of(std::string("\n\0", 2)), value.size()));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

// Keeps a name to one path component, because it is pasted into a sysfs path.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// How deep a tty may sit below its USB device (port, interface, device).
constexpr int kMaxWalk = 8;

}  // namespace

DeviceIdentity IdentifyTty(const std::string& tty, const std::string& sysfsRoot) {
  if (!PlainName(tty)) return {};
  const auto root = RealPath(sysfsRoot);
  // The climb cuts text off the path, which reaches the true parent only once links are resolved.
  auto path = RealPath(sysfsRoot + "/class/tty/" + tty + "/device");
  if (!root || !path) return {};
  DeviceIdentity identity;
  for (int step = 0; step < kMaxWalk; ++step) {
    // Never above the sysfs tree the walk started in.
    if (path->size() <= root->size() || path->compare(0, root->size() + 1, *root + "/") != 0) break;
    // The interface lies below the USB device, so it is picked up on the way and the one nearest
    // the tty is kept.
    if (identity.interface.empty()) identity.interface = ReadAttribute(*path + "/bInterfaceNumber").value_or("");
    auto vendor = ReadAttribute(*path + "/idVendor");
    auto product = ReadAttribute(*path + "/idProduct");
    if (vendor && product) {
      identity.vendor = *vendor;
      identity.product = *product;
      identity.serial = ReadAttribute(*path + "/serial").value_or("");
      return identity;
    }
    path->resize(path->rfind('/'));
  }
  // An interface number found without a vendor and product is dropped too.
  return {};
}

std::string TtyNameOf(const std::string& port, const std::string& devRoot) {
  std::string name = port;
  if (name.starts_with(kDevicePrefix)) name.erase(0, std::string(kDevicePrefix).size());
  // A bare name is checked for form only, not for existence.
  if (name.find('/') == std::string::npos) return PlainName(name) ? name : std::string();
  const auto resolved = RealPath(name);
  const auto dev = RealPath(devRoot);
  if (!resolved || !dev) return {};
  const std::size_t slash = resolved->rfind('/');
  // "/dev/ttyUSB0" passes, its last slash at 4 being the length of "/dev"; "/dev/pts/3" fails
  // because "/dev/pts" differs.
  if (resolved->compare(0, slash, *dev) != 0 || slash != dev->size()) return {};
  return resolved->substr(slash + 1);
}

}  // namespace comm::detail

namespace comm {

DeviceIdentity IdentifyDevice(const std::string& port) {
  std::string name = port;
  if (name.starts_with(kDevicePrefix)) name.erase(0, std::string(kDevicePrefix).size());
  DeviceIdentity identity = detail::VirtualPortIdentity(name);
  if (!identity.Empty()) return identity;
  // An empty tty name needs no check here: IdentifyTty answers it with an empty identity.
  return detail::IdentifyTty(detail::TtyNameOf(name));
}

}  // namespace comm
