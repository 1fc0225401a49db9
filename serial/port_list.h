// The serial ports the system knows, for the setup dialog's port list.
#pragma once

#include <string>
#include <vector>

namespace serial {

// Replaces `target` with the names the port opens under: the kernel's serial
// devices (from sysfs under `sysfsRoot`) and the virtual ports, sorted. Each
// call reads afresh. An unreadable source raises EComPort code 23 with the
// system error and leaves `target` as it was.
void ListSerialPorts(std::vector<std::string>& target, const std::string& sysfsRoot = "/sys");

// Ascending as plain text with ASCII letters folded, so "COM10" sorts before
// "COM2"; names that compare equal keep their order, duplicates stay.
void SortPortNames(std::vector<std::string>& names);

}  // namespace serial
