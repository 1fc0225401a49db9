// The kernel's serial devices, read from sysfs without opening any of them.
#pragma once

#include <string>
#include <vector>

namespace comm {

// Names (as CreateFile takes them: "ttyS0", "ttyUSB0") of the entries of
// <sysfsRoot>/class/tty that have a device behind them and are not virtual
// terminals. 8250-family UARTs ("ttyS*") that the kernel registers whether
// or not there is hardware are kept only when their "type" is known (not 0).
// Unsorted. Throws std::system_error with the errno when the folder cannot
// be read; an entry whose details cannot be read is left out.
std::vector<std::string> ScanSerialDevices(const std::string& sysfsRoot = "/sys");

}  // namespace comm
