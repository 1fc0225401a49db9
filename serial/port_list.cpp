/*
 * Builds sorted lists of port names from two sources, the kernel's devices and the virtual ports.
 * Both listing functions scan the devices and then share one merge; they differ in what a failed
 * scan does: one raises, the other goes on with no devices.
 */
#include "port_list.h"

#include <algorithm>
#include <system_error>

#include "com_error.h"
#include "comm/comm_extensions.h"
#include "comm/port_scan.h"
#include "comm/virtual_ports.h"
#include "toolkit/ascii_case.h"

namespace serial {
namespace {

bool LessFolded(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, so that bytes above 127 sort after ASCII whether or not char is
    // signed.
    return static_cast<unsigned char>(toolkit::FoldCase(x)) < static_cast<unsigned char>(toolkit::FoldCase(y));
  });
}

// The kernel's devices joined by the virtual ports, sorted: the one merge.
std::vector<std::string> WithVirtualPorts(std::vector<std::string> names) {
  for (std::string& name : comm::virt::PortNames()) names.push_back(std::move(name));
  SortPortNames(names);
  return names;
}

}  // namespace

void SortPortNames(std::vector<std::string>& names) { std::stable_sort(names.begin(), names.end(), LessFolded); }

void ListSerialPorts(std::vector<std::string>& target, const std::string& sysfsRoot) {
  // Gathered in a local list, since the target may be replaced only once both sources have been
  // read.
  std::vector<std::string> names;
  try {
    names = comm::ScanSerialDevices(sysfsRoot);
  } catch (const std::system_error& e) {
    throw EComPort(ecRegistry, static_cast<std::int32_t>(comm::ErrorFromErrno(e.code().value())));
  }
  target = WithVirtualPorts(std::move(names));
}

std::vector<std::string> PresentSerialPorts(const std::string& sysfsRoot) {
  std::vector<std::string> names;
  try {
    names = comm::ScanSerialDevices(sysfsRoot);
  } catch (const std::system_error&) {
    // The virtual ports are still there.
  }
  return WithVirtualPorts(std::move(names));
}

bool NamesNetworkPort(const std::string& name) { return comm::NamesNetworkPort(name); }

}  // namespace serial
