/*
 * Recognises network port names and splits them into scheme, host and port number.
 * IsNetworkPortName looks only at the shape, a well-formed scheme before the separator, so a name
 * with an unsupported scheme still counts as a network one. ParseNetAddress repeats that test,
 * then checks options, host and port in turn, and returns an address only when all of them pass.
 */
#include "comm/net/address.h"

#include <cerrno>
#include <charconv>

namespace comm::detail {
namespace {

constexpr std::string_view kSeparator = "://";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// RFC 3986: a letter, then letters, digits, '+', '-' and '.'.
bool IsScheme(std::string_view s) {
  if (s.empty() || !IsLetter(s[0])) return false;
  for (char c : s)
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// pyserial's options for these two schemes (rfc2217: all four; socket: logging).
bool IsKnownOption(std::string_view option, NetAddress::Scheme scheme) {
  // Without '=' find gives npos and the whole option is the name; a value is not checked.
  // "logging=x" and "logging" both yield "logging".
  const std::string_view name = option.substr(0, option.find('='));
  if (name == "logging") return true;
  return scheme == NetAddress::Scheme::kRfc2217 &&
         (name == "ign_set_control" || name == "poll_modem" || name == "timeout");
}

bool OptionsKnown(std::string_view query, NetAddress::Scheme scheme) {
  while (!query.empty()) {
    // The last option has no '&', so substr takes the rest. An empty query or a trailing '&'
    // passes, but "logging&&timeout" fails on the empty option in the middle.
    const std::size_t end = query.find('&');
    if (!IsKnownOption(query.substr(0, end), scheme)) return false;
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return true;
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  const std::size_t separator = name.find(kSeparator);
  return separator != std::string_view::npos && IsScheme(name.substr(0, separator));
}

std::optional<NetAddress> ParseNetAddress(std::string_view name, int& err) {
  // Set up front so that the plain early returns report EINVAL; it becomes 0 only at the end.
  err = EINVAL;
  if (!IsNetworkPortName(name)) return std::nullopt;
  const std::size_t separator = name.find(kSeparator);
  const std::string_view scheme = name.substr(0, separator);
  NetAddress address;
  // The match is case-sensitive: "RFC2217" has a valid shape but ends in EPROTONOSUPPORT.
  if (scheme == "rfc2217") {
    address.scheme = NetAddress::Scheme::kRfc2217;
  } else if (scheme == "socket") {
    address.scheme = NetAddress::Scheme::kSocket;
  } else {
    err = EPROTONOSUPPORT;
    return std::nullopt;
  }
  std::string_view rest = name.substr(separator + kSeparator.size());
  // Options are cut off first, or a ':' inside one would be taken for the port separator below.
  if (const std::size_t query = rest.find('?'); query != std::string_view::npos) {
    if (!OptionsKnown(rest.substr(query + 1), address.scheme)) return std::nullopt;
    rest = rest.substr(0, query);
  }
  std::string_view host, port;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    // If ']' is the last character, substr yields an empty view, which differs from ":" and is
    // refused; so close + 2 below never passes the end.
    if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // An IPv6 address goes in brackets, or its last group would be the port.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (host.empty() || host.find_first_of("/@ ") != std::string_view::npos) return std::nullopt;
  unsigned number = 0;
  // The whole text must be digits: "80x" stops early and is refused. 65536 fits in `number` but
  // fails the range test, which must come before the cast to 16 bits.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535)
    return std::nullopt;
  address.host = std::string(host);
  address.port = static_cast<std::uint16_t>(number);
  err = 0;
  return address;
}

}  // namespace comm::detail
