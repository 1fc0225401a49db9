#include "comm/watch/uevent_message.h"

#include <cstdint>
#include <cstring>

namespace comm::detail {
namespace {

constexpr std::string_view kUdevPrefix{"libudev\0", 8};
constexpr std::uint32_t kUdevMagic = 0xfeedcafe;
// prefix, magic, header size, properties offset and length, two filter
// hashes and a bloom filter of tags: udev always sends the whole header.
constexpr std::size_t kUdevHeaderSize = 40;

// The header's sizes and offsets are in the sender's (this machine's) order;
// only the magic is in network order.
std::uint32_t NativeWord(std::string_view data, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, data.data() + at, sizeof v);
  return v;
}

std::uint32_t BigEndianWord(std::string_view data, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

// KEY=VALUE\0 pairs. A last string without its terminator was cut off and
// is left out; a string without '=' is skipped.
void ReadProperties(std::string_view pairs, UeventMessage& m) {
  while (!pairs.empty()) {
    const std::size_t end = pairs.find('\0');
    if (end == std::string_view::npos) break;
    const std::string_view pair = pairs.substr(0, end);
    pairs.remove_prefix(end + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view key = pair.substr(0, eq);
    const std::string value(pair.substr(eq + 1));
    if (key == "ACTION") m.action = value;
    else if (key == "SUBSYSTEM") m.subsystem = value;
    else if (key == "DEVPATH") m.devpath = value;
    else if (key == "DEVNAME") m.devname = value;
    else if (key == "ID_VENDOR_ID") m.identity.vendor = value;
    else if (key == "ID_MODEL_ID") m.identity.product = value;
    else if (key == "ID_SERIAL_SHORT") m.identity.serial = value;
    else if (key == "ID_USB_INTERFACE_NUM") m.identity.interface = value;
  }
}

std::optional<UeventMessage> ParseUdev(std::string_view data) {
  if (data.size() < kUdevHeaderSize || BigEndianWord(data, 8) != kUdevMagic) return std::nullopt;
  const std::uint32_t offset = NativeWord(data, 16);
  const std::uint32_t length = NativeWord(data, 20);
  if (offset < kUdevHeaderSize || offset > data.size() || length > data.size() - offset) return std::nullopt;
  UeventMessage m;
  m.fromUdev = true;
  ReadProperties(data.substr(offset, length), m);
  return m;
}

std::optional<UeventMessage> ParseKernel(std::string_view data) {
  const std::size_t end = data.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view header = data.substr(0, end);
  const std::size_t at = header.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == header.size()) return std::nullopt;
  UeventMessage m;
  ReadProperties(data.substr(end + 1), m);
  // The header says what the pairs repeat; where they disagree the message
  // is not one the kernel wrote.
  if (m.action.empty()) m.action = header.substr(0, at);
  if (m.devpath.empty()) m.devpath = header.substr(at + 1);
  if (m.action != header.substr(0, at) || m.devpath != header.substr(at + 1)) return std::nullopt;
  // The kernel's messages carry no udev properties.
  m.identity = {};
  return m;
}

}  // namespace

std::optional<UeventMessage> ParseUevent(std::string_view data) {
  std::optional<UeventMessage> m = data.starts_with(kUdevPrefix) ? ParseUdev(data) : ParseKernel(data);
  if (m && (m->action.empty() || m->subsystem.empty())) return std::nullopt;
  return m;
}

std::string PortNameOfNode(std::string_view devname) {
  if (devname.starts_with("/dev/")) devname.remove_prefix(5);
  if (devname.empty() || devname.front() == '/' || devname.back() == '/') return {};
  // Every component a plain name: nothing that leaves /dev.
  for (std::size_t from = 0;;) {
    const std::size_t slash = devname.find('/', from);
    const std::string_view part = devname.substr(from, slash == std::string_view::npos ? slash : slash - from);
    if (part.empty() || part == "." || part == "..") return {};
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  if (devname.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos) return {};
  if (devname.find('/') != std::string_view::npos) return "/dev/" + std::string(devname);
  return std::string(devname);
}

std::optional<DeviceNotice> TtyNoticeOf(const UeventMessage& message) {
  if (message.subsystem != "tty") return std::nullopt;
  DeviceNotice notice;
  if (message.action == "add") {
    notice.action = DeviceNotice::Action::kAdded;
  } else if (message.action == "remove") {
    notice.action = DeviceNotice::Action::kRemoved;
  } else {
    return std::nullopt;
  }
  std::string_view node = message.devname;
  if (node.empty()) {
    // No node named: the device's own name, the last part of its path.
    const std::string_view path = message.devpath;
    node = path.substr(path.rfind('/') + 1);
  }
  notice.port = PortNameOfNode(node);
  if (notice.port.empty()) return std::nullopt;
  notice.identity = message.identity;
  return notice;
}

}  // namespace comm::detail
