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
    return static_cast<unsigned char>(toolkit::FoldCase(x)) < static_cast<unsigned char>(toolkit::FoldCase(y));
  });
}

}  // namespace

void SortPortNames(std::vector<std::string>& names) { std::stable_sort(names.begin(), names.end(), LessFolded); }

void ListSerialPorts(std::vector<std::string>& target, const std::string& sysfsRoot) {
  std::vector<std::string> names;
  try {
    names = comm::ScanSerialDevices(sysfsRoot);
  } catch (const std::system_error& e) {
    throw EComPort(ecRegistry, static_cast<std::int32_t>(comm::ErrorFromErrno(e.code().value())));
  }
  for (std::string& name : comm::virt::PortNames()) names.push_back(std::move(name));
  SortPortNames(names);
  target = std::move(names);
}

}  // namespace serial
