// The serial ports the system knows, for the setup dialog's port list, and
// what a port name names.
#pragma once

#include <string>
#include <vector>

namespace serial {

// Replaces `target` with the names the port opens under: the kernel's serial
// devices (from sysfs under `sysfsRoot`) and the virtual ports, sorted. Each
// call reads afresh. An unreadable source raises EComPort code 23 with the
// system error and leaves `target` as it was.
void ListSerialPorts(std::vector<std::string>& target, const std::string& sysfsRoot = "/sys");

// The same names without failing: where the kernel's devices cannot be read
// (no sysfs in a container), the virtual ports alone.
std::vector<std::string> PresentSerialPorts(const std::string& sysfsRoot = "/sys");

// Whether the port opens `name` as a network port (rfc2217://HOST:PORT,
// socket://HOST:PORT): one whose server is asked again after a drop, where a
// device would be awaited.
bool NamesNetworkPort(const std::string& name);

// Ascending as plain text with ASCII letters folded, so "COM10" sorts before
// "COM2"; names that compare equal keep their order, duplicates stay.
void SortPortNames(std::vector<std::string>& names);

}  // namespace serial
