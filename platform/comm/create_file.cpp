// Opening a device by name: the "\\.\" namespace mapped onto network and
// virtual ports and /dev.
#include <string_view>

#include "comm.h"
#include "comm_extensions.h"
#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "comm/net/address.h"
#include "comm/core/transport.h"

namespace comm {

using namespace detail;

namespace {

std::string_view WithoutPrefix(std::string_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(std::string_view(kDevicePrefix).size());
  return name;
}

}  // namespace

bool NamesNetworkPort(const std::string& name) { return IsNetworkPortName(WithoutPrefix(name)); }

HANDLE CreateFile(const std::string& path) {
  const std::string_view name = WithoutPrefix(path);
  DWORD error = ERROR_FILE_NOT_FOUND;
  std::unique_ptr<Transport> transport;
  SetLastError(ERROR_SUCCESS);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    // Nothing under /dev answers to these.
  } else if (IsNetworkPortName(name)) {
    // Before paths: a URL has slashes too.
    transport = OpenNetworkTransport(std::string(name), error);
  } else if (name.find('/') != std::string_view::npos) {
    transport = OpenTtyTransport(std::string(name), error);
  } else if (IsVirtualPortName(std::string(name))) {
    transport = OpenVirtualTransport(std::string(name), error);
  } else {
    transport = OpenTtyTransport("/dev/" + std::string(name), error);
  }
  if (!transport) {
    // Keep the errno a transport recorded beside the same error.
    if (GetLastError() != error) SetLastError(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
    return INVALID_HANDLE_VALUE;
  }
  auto device = std::make_shared<Device>(std::move(transport));
  device->Start();
  return Handles().Add(std::move(device));
}

}  // namespace comm
