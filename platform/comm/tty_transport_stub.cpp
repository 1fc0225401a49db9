// Stands in for the kernel-tty transport until it is built.
#include "transport.h"

namespace comm::detail {

std::unique_ptr<Transport> OpenTtyTransport(const std::string&, DWORD& error) {
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace comm::detail
