/*
 * Builds the option's commands as framed Telnet sub-negotiations and reads the server's replies
 * back into notices. The encoders all end in the span form of AppendCommand, which leaves framing
 * to the Telnet layer. ReadNotice rejects bad codes and short values before it touches the bytes
 * they would need.
 */
#include "comm/rfc2217/codec.h"

#include "comm/rfc2217/telnet_wire.h"

namespace comm::detail::rfc2217 {

// The tests lean on their order: 17 and 19 are taken first, and each upper bound assumes the lower
// values have gone. So 5 fails the first test and lands in kBreak.
ControlGroup GroupOf(std::uint8_t control) {
  if (control <= 3 || control == 17 || control == 19) return ControlGroup::kFlowOut;
  if (control <= 6) return ControlGroup::kBreak;
  if (control <= 9) return ControlGroup::kDtr;
  if (control <= 12) return ControlGroup::kRts;
  if (control <= 16 || control == 18) return ControlGroup::kFlowIn;
  return ControlGroup::kUnknown;
}

bool IsAsk(std::uint8_t control) {
  return control == 0 || control == 4 || control == 7 || control == 10 || control == 13;
}

void AppendCommand(std::vector<std::uint8_t>& out, Command command, std::span<const std::uint8_t> value) {
  std::vector<std::uint8_t> params;
  params.reserve(1 + value.size());
  params.push_back(static_cast<std::uint8_t>(command));
  params.insert(params.end(), value.begin(), value.end());
  telnet::AppendSubnegotiation(out, telnet::kComPort, params);
}

void AppendCommand(std::vector<std::uint8_t>& out, Command command, std::uint8_t value) {
  AppendCommand(out, command, std::span<const std::uint8_t>(&value, 1));
}

void AppendBaudRate(std::vector<std::uint8_t>& out, std::uint32_t baud) {
  // 9600 is 0x2580 and goes out as 00 00 25 80.
  const std::uint8_t be[] = {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
  AppendCommand(out, Command::kSetBaudRate, be);
}

std::optional<Notice> ReadNotice(std::span<const std::uint8_t> params) {
  // Checked before the subtraction, which would otherwise wrap. 101 gives code 1, kSetBaudRate.
  if (params.empty() || params[0] < kServerOffset) return std::nullopt;
  const unsigned code = params[0] - kServerOffset;
  if (code > static_cast<unsigned>(Command::kPurgeData)) return std::nullopt;
  Notice n;
  n.command = static_cast<Command>(code);
  const std::span<const std::uint8_t> value = params.subspan(1);
  switch (n.command) {
    case Command::kSignature:
      // A view into `params`, not a copy: it lasts only as long as the caller's bytes.
      n.text = value;
      return n;
    case Command::kSetBaudRate:
      // Only the first four bytes are the rate: sredird is said to send four
      // zeros more (pyserial's notes; not met here).
      if (value.size() < 4) return std::nullopt;
      n.value = std::uint32_t{value[0]} << 24 | std::uint32_t{value[1]} << 16 | std::uint32_t{value[2]} << 8 | value[3];
      return n;
    case Command::kFlowControlSuspend:
    case Command::kFlowControlResume:
      // These carry no value.
      return n;
    default:
      // Bytes after the first are ignored.
      if (value.empty()) return std::nullopt;
      n.value = value[0];
      return n;
  }
}

}  // namespace comm::detail::rfc2217
