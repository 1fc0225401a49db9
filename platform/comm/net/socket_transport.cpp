#include "comm/net/socket_transport.h"

#include <algorithm>

#include "comm/net/net_transport.h"

namespace comm::detail {
namespace {

class SocketTransport final : public NetTransport {
 public:
  using NetTransport::NetTransport;

  DWORD Configure(const DCB&) override { return ERROR_SUCCESS; }

  IoStatus ReadPlain(std::size_t max, const std::uint8_t*& bytes, std::size_t& got, DWORD&, DWORD&) override {
    const IoStatus status = Receive(max, got);
    bytes = in_.data();
    return status;
  }

  IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD&) override {
    return Send(data, count, accepted);
  }

  std::size_t DriverInputCount() override { return Unread(); }
  std::size_t DriverOutputCount() override { return 0; }

  DWORD ModemStatus(DWORD& status) override {
    status = 0;
    return ERROR_SUCCESS;
  }
  DWORD Escape(DWORD) override { return ERROR_SUCCESS; }

  void DiscardDriverBuffers(bool, bool input) override {
    if (!input) return;  // what the socket was given is as good as sent
    // What the socket holds now is the driver's input; what comes after is not.
    std::size_t left = Unread(), got = 0;
    while (left > 0 && Receive(left, got) == IoStatus::kOk) left -= std::min(got, left);
  }
};

}  // namespace

std::unique_ptr<Transport> MakeSocketTransport(int fd) { return std::make_unique<SocketTransport>(fd); }

}  // namespace comm::detail
