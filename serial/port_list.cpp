#include "port_list.h"

#include <algorithm>
#include <system_error>

#include "com_error.h"
#include "comm/last_error.h"
#include "comm/port_scan.h"
#include "comm/virtual_ports.h"

namespace serial {
namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool LessFolded(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
  });
}

}  // namespace

void SortPortNames(std::vector<std::string>& names) { std::stable_sort(names.begin(), names.end(), LessFolded); }

void ListSerialPorts(std::vector<std::string>& target, const std::string& sysfsRoot) {
  std::vector<std::string> names;
  try {
    names = comm::ScanSerialDevices(sysfsRoot);
  } catch (const std::system_error& e) {
    throw EComPort(ecRegistry, static_cast<std::int32_t>(comm::detail::ErrorFromErrno(e.code().value())));
  }
  for (std::string& name : comm::virt::PortNames()) names.push_back(std::move(name));
  SortPortNames(names);
  target = std::move(names);
}

}  // namespace serial
