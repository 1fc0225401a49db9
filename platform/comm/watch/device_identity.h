// A kernel tty's USB identity, read from sysfs without opening the device.
#pragma once

#include <string>

#include "comm/device_watch.h"

namespace comm::detail {

// From <sysfsRoot>/class/tty/<tty>/device, resolved and walked up to the USB
// interface (bInterfaceNumber) and the USB device (idVendor, idProduct,
// serial). Empty for a tty with no USB device behind it, or none at all.
DeviceIdentity IdentifyTty(const std::string& tty, const std::string& sysfsRoot = "/sys");

// The kernel tty a port names: "ttyUSB0" for "ttyUSB0", "\\.\ttyUSB0",
// "/dev/ttyUSB0" or a link to it such as /dev/serial/by-id/...; empty for a
// path that resolves to nothing directly in <devRoot> (a pty in /dev/pts).
std::string TtyNameOf(const std::string& port, const std::string& devRoot = "/dev");

}  // namespace comm::detail
