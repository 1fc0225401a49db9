// Telnet's command bytes (RFC 854) and the one rule for sending through it:
// a 0xFF that is not a command is doubled, in data and in sub-negotiations.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace comm::detail::telnet {

inline constexpr std::uint8_t kSe = 240;  // end of a sub-negotiation
inline constexpr std::uint8_t kNop = 241;
inline constexpr std::uint8_t kSb = 250;  // start of a sub-negotiation
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;  // interpret as command

// Options this client speaks of.
inline constexpr std::uint8_t kBinary = 0;           // RFC 856
inline constexpr std::uint8_t kEcho = 1;             // RFC 857
inline constexpr std::uint8_t kSuppressGoAhead = 3;  // RFC 858
inline constexpr std::uint8_t kComPort = 44;         // RFC 2217

// Appends `bytes` with every 0xFF doubled; a run without one is copied whole.
void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// IAC SB option, `params` escaped, IAC SE.
void AppendSubnegotiation(std::vector<std::uint8_t>& out, std::uint8_t option, std::span<const std::uint8_t> params);

}  // namespace comm::detail::telnet
