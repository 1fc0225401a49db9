/*
 * Builds outgoing Telnet bytes; AppendSubnegotiation sends option and parameters through
 * AppendEscaped, so that only the framing IACs stay single.
 */
#include "comm/rfc2217/telnet_wire.h"

#include <cstring>

namespace comm::detail::telnet {

void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const void* iac = std::memchr(bytes.data(), kIac, bytes.size());
    // The run includes the 0xFF it found, so one more IAC completes the pair: 01 FF 02 goes out as
    // 01 FF FF, then 02.
    const std::size_t run =
        iac ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(iac) - bytes.data()) + 1 : bytes.size();
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(run));
    if (iac) out.push_back(kIac);
    bytes = bytes.subspan(run);
  }
}

void AppendSubnegotiation(std::vector<std::uint8_t>& out, std::uint8_t option, std::span<const std::uint8_t> params) {
  out.insert(out.end(), {kIac, kSb});
  AppendEscaped(out, std::span<const std::uint8_t>(&option, 1));
  AppendEscaped(out, params);
  out.insert(out.end(), {kIac, kSe});
}

}  // namespace comm::detail::telnet
