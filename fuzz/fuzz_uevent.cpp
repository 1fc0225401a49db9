// Input: one datagram as it comes off the uevent socket. Checks that the
// parser stays inside it and that whatever notice it makes names a port
// under /dev only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "comm/watch/uevent_message.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A "." or ".." component, which could lead out of /dev.
bool LeavesDev(std::string_view port) {
  while (!port.empty()) {
    const std::size_t slash = port.find('/');
    const std::string_view part = port.substr(0, slash);
    if (part == "." || part == "..") return true;
    port = slash == std::string_view::npos ? std::string_view() : port.substr(slash + 1);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // An exact copy, so that a read past the end shows.
  auto copy = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(copy.get(), bytes, size);
  const std::string_view data(copy.get(), size);
  using namespace comm::detail;

  const auto message = ParseUevent(data);
  if (message) {
    Check(!message->action.empty() && !message->subsystem.empty());
    if (const auto notice = TtyNoticeOf(*message)) {
      Check(message->subsystem == "tty");
      Check(!notice->port.empty() && !LeavesDev(notice->port));
      Check(PortNameOfNode(notice->port) == notice->port);
    }
  }
  const std::string port = PortNameOfNode(data);
  Check(!LeavesDev(port));
  Check(port.find('\0') == std::string::npos);
  return 0;
}
