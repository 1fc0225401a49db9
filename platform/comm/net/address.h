// A network port's name, in the URL form pyserial users type:
// "rfc2217://HOST:PORT" or "socket://HOST:PORT", HOST a name, an IPv4
// address or an IPv6 address in brackets, optionally followed by pyserial's
// "?option&option=value" (accepted and ignored: see ParseNetAddress).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comm::detail {

struct NetAddress {
  enum class Scheme : std::uint8_t { kRfc2217, kSocket };
  Scheme scheme = Scheme::kRfc2217;
  std::string host;  // an IPv6 address without its brackets
  std::uint16_t port = 0;
};

// Whether `name` is meant as a network port: a URL scheme followed by "://".
// Such a name is never taken for a path, whatever it holds.
bool IsNetworkPortName(std::string_view name);

// The address `name` gives, or nullopt with `err`: EPROTONOSUPPORT for a
// scheme other than these two (pyserial's loop://, spy://, ...), EINVAL for
// a missing or bad host or port, or an option pyserial does not have either.
// pyserial's options change nothing here: our waits have their own bounds,
// SET-CONTROL answers are never waited for, and modem lines are never polled.
std::optional<NetAddress> ParseNetAddress(std::string_view name, int& err);

}  // namespace comm::detail
