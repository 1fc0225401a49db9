#include "comm/rfc2217/client.h"

#include <cstring>

#include "comm/rfc2217/telnet_wire.h"

namespace comm::detail {
namespace {

// COM-PORT-OPTION from our side is the one that must be on (RFC 2217: the
// client WILLs, the server DOes); ser2net 4.3 sends its DO before we ask.
// The server's own WILL of it (pyserial's server sends one) is accepted.
// pyserial's server and ser2net offer ECHO: refused, as everything else.
constexpr OptionRule kOptions[] = {
    {telnet::kBinary, OptionPolicy::kRequest, OptionPolicy::kRequest},
    {telnet::kSuppressGoAhead, OptionPolicy::kRequest, OptionPolicy::kRequest},
    {telnet::kComPort, OptionPolicy::kRequire, OptionPolicy::kAccept},
};

}  // namespace

Rfc2217Client::Rfc2217Client() : options_(kOptions) {}

void Rfc2217Client::Open(std::vector<std::uint8_t>& out) {
  options_.Start();
  options_.TakeAnswers(out);
}

bool Rfc2217Client::BinaryReceive() const { return options_.RemoteEnabled(telnet::kBinary); }
bool Rfc2217Client::BinarySend() const { return options_.LocalEnabled(telnet::kBinary); }

std::size_t Rfc2217Client::Receive(std::span<std::uint8_t> bytes, PortChanges& changes) {
  std::span<const std::uint8_t> in = bytes;
  std::size_t size = 0;
  for (;;) {
    const TelnetEvent e = decoder_.Next(in);
    switch (e.kind) {
      case TelnetEvent::Kind::kNone:
        return size;
      case TelnetEvent::Kind::kData:
        // Data never lies before what was already kept, so moving it to the
        // front overwrites only bytes read.
        if (e.bytes.data() != bytes.data() + size) std::memmove(bytes.data() + size, e.bytes.data(), e.bytes.size());
        size += e.bytes.size();
        break;
      case TelnetEvent::Kind::kNegotiation:
        options_.Receive(e.command, e.option);
        break;
      case TelnetEvent::Kind::kSubnegotiation:
        Subnegotiation(e.option, e.bytes, changes);
        break;
      case TelnetEvent::Kind::kCommand:
        // NOP, GA, AYT and the like mean nothing on a serial line (RFC 854
        // lets a receiver ignore them).
        break;
    }
  }
}

void Rfc2217Client::Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> params, PortChanges& changes) {
  if (option != telnet::kComPort) {
    ++ignored_;
    return;
  }
  const auto notice = rfc2217::ReadNotice(params);
  if (!notice) {
    ++ignored_;
    return;
  }
  if (notice->command == rfc2217::Command::kSignature) {
    // Without text the server asks for ours.
    if (notice->text.empty())
      signatureOwed_ = true;
    else
      serverSignature_.assign(notice->text.begin(), notice->text.end());
    return;
  }
  port_.Apply(*notice, changes);
}

void Rfc2217Client::TakeAnswers(std::vector<std::uint8_t>& out) {
  options_.TakeAnswers(out);
  if (signatureOwed_) {
    rfc2217::AppendCommand(out, rfc2217::Command::kSignature,
                           std::span(reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size()));
    signatureOwed_ = false;
  }
}

void Rfc2217Client::RequestSignature(std::vector<std::uint8_t>& out) {
  rfc2217::AppendCommand(out, rfc2217::Command::kSignature);
}

}  // namespace comm::detail
