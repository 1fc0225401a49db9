// RFC 2217, the Telnet COM-PORT-OPTION (44), as its bytes: the client's
// commands encoded, and the access server's sub-negotiations read into typed
// notices. Stateless; what the notices mean for a port is rfc2217_port_state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace comm::detail::rfc2217 {

// Client command codes; the server answers and notifies with code + 100.
enum class Command : std::uint8_t {
  kSignature = 0,
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
  kFlowControlSuspend = 8,
  kFlowControlResume = 9,
  kSetLineStateMask = 10,
  kSetModemStateMask = 11,
  kPurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// A value of 0 asks for the current setting instead of changing it.
enum class Parity : std::uint8_t { kAsk = 0, kNone = 1, kOdd = 2, kEven = 3, kMark = 4, kSpace = 5 };
enum class StopSize : std::uint8_t { kAsk = 0, kOne = 1, kTwo = 2, kOneAndHalf = 3 };

// SET-CONTROL values. Flow control values 1..3, 17 and 19 are "outbound (or
// both)"; 14..16 and 18 are inbound only.
enum class Control : std::uint8_t {
  kAskFlow = 0, kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3,
  kAskBreak = 4, kBreakOn = 5, kBreakOff = 6,
  kAskDtr = 7, kDtrOn = 8, kDtrOff = 9,
  kAskRts = 10, kRtsOn = 11, kRtsOff = 12,
  kAskFlowIn = 13, kFlowInNone = 14, kFlowInXonXoff = 15, kFlowInHardware = 16,
  kFlowDcd = 17, kFlowInDtr = 18, kFlowDsr = 19,
};

// What a SET-CONTROL value is about.
enum class ControlGroup : std::uint8_t { kFlowOut, kBreak, kDtr, kRts, kFlowIn, kUnknown };
ControlGroup GroupOf(std::uint8_t control);
// The "ask" values (0, 4, 7, 10, 13) of each group.
bool IsAsk(std::uint8_t control);

// PURGE-DATA: the server's buffer of data from the device (our input), of
// data to the device (our output), or both.
enum class Purge : std::uint8_t { kReceive = 1, kTransmit = 2, kBoth = 3 };

// NOTIFY-LINESTATE bits.
inline constexpr std::uint8_t kLineTimeoutError = 0x80;
inline constexpr std::uint8_t kLineShiftRegisterEmpty = 0x40;
inline constexpr std::uint8_t kLineHoldingRegisterEmpty = 0x20;
inline constexpr std::uint8_t kLineBreak = 0x10;
inline constexpr std::uint8_t kLineFramingError = 0x08;
inline constexpr std::uint8_t kLineParityError = 0x04;
inline constexpr std::uint8_t kLineOverrunError = 0x02;
inline constexpr std::uint8_t kLineDataReady = 0x01;

// NOTIFY-MODEMSTATE bits: levels in the high nibble, changes in the low one.
inline constexpr std::uint8_t kModemCarrier = 0x80;
inline constexpr std::uint8_t kModemRing = 0x40;
inline constexpr std::uint8_t kModemDsr = 0x20;
inline constexpr std::uint8_t kModemCts = 0x10;
inline constexpr std::uint8_t kModemCarrierChanged = 0x08;
inline constexpr std::uint8_t kModemRingTrailingEdge = 0x04;
inline constexpr std::uint8_t kModemDsrChanged = 0x02;
inline constexpr std::uint8_t kModemCtsChanged = 0x01;

// Appends IAC SB COM-PORT-OPTION command value IAC SE, 0xFF doubled.
void AppendCommand(std::vector<std::uint8_t>& out, Command command, std::span<const std::uint8_t> value = {});
void AppendCommand(std::vector<std::uint8_t>& out, Command command, std::uint8_t value);
// SET-BAUDRATE with the rate in network order (0 asks for it).
void AppendBaudRate(std::vector<std::uint8_t>& out, std::uint32_t baud);

// One COM-PORT-OPTION sub-negotiation from the server.
struct Notice {
  Command command = Command::kSignature;  // the client command it answers or mirrors
  // SET-BAUDRATE: the rate; every other command but SIGNATURE: its one byte.
  std::uint32_t value = 0;
  // SIGNATURE: the server's text; empty when it asks for ours.
  std::span<const std::uint8_t> text;
};

// `params` is what follows the option byte. nullopt for a client code, a code
// no command has, or a value too short for its command.
std::optional<Notice> ReadNotice(std::span<const std::uint8_t> params);

}  // namespace comm::detail::rfc2217
