// The kernel's device notifications as they come off the uevent netlink
// socket, in either wire format: the kernel's own ("add@/devices/...\0"
// then KEY=VALUE\0 pairs) or udev's re-broadcast ("libudev\0", a header, then
// the pairs). Pure and bounded by the buffer: it is fuzzed, and fed recorded
// messages in the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comm/device_watch.h"

namespace comm::detail {

struct UeventMessage {
  bool fromUdev = false;
  std::string action;     // "add", "remove", "bind", "change", ...
  std::string subsystem;  // "tty", "usb", "usb-serial", ...
  std::string devpath;    // "/devices/.../ttyUSB0/tty/ttyUSB0"
  std::string devname;    // "ttyUSB0" (kernel) or "/dev/ttyUSB0" (udev); empty without a node
  DeviceIdentity identity;  // udev's ID_VENDOR_ID, ID_MODEL_ID, ID_SERIAL_SHORT, ID_USB_INTERFACE_NUM
};

// nullopt for anything malformed or truncated: no header, a bad udev magic or
// offsets beyond the data, no action or subsystem.
std::optional<UeventMessage> ParseUevent(std::string_view data);

// The port a device node is opened by, as CreateFile takes it: "ttyUSB0" for
// "ttyUSB0" or "/dev/ttyUSB0", the /dev path for a node in a sub-folder.
// Empty for a name that cannot be a node under /dev ("", "..", "a/../b").
std::string PortNameOfNode(std::string_view devname);

// The notice a message makes: a tty added or removed, and nothing else.
std::optional<DeviceNotice> TtyNoticeOf(const UeventMessage& message);

}  // namespace comm::detail
