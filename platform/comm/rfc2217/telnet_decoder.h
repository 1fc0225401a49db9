// Reads a Telnet byte stream (RFC 854, 855) into what it carries: data,
// option negotiations (WILL, WONT, DO, DONT) and sub-negotiations
// (IAC SB ... IAC SE), with IAC IAC undone in both. Pure and bounded: fed
// slices split anywhere, it yields the same events; its state is a few bytes
// and one fixed buffer, so a peer that floods cannot make it grow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace comm::detail {

struct TelnetEvent {
  enum class Kind : std::uint8_t {
    kNone,            // the input ran out; what it began is held for the next slice
    kData,            // `bytes`: data, pointing into the slice given
    kNegotiation,     // `command` (WILL, WONT, DO, DONT) for `option`
    kSubnegotiation,  // `option` and its parameters `bytes`, pointing into the decoder
    kCommand,         // `command`: any other byte after an IAC (NOP, GA, a stray SE, ...)
  };
  Kind kind = Kind::kNone;
  std::uint8_t command = 0;
  std::uint8_t option = 0;
  std::span<const std::uint8_t> bytes;
};

class TelnetDecoder {
 public:
  // Parameters a sub-negotiation may carry; a longer one is read to its end
  // and dropped. RFC 2217's longest is a signature text.
  static constexpr std::size_t kMaxSubnegotiation = 128;

  // Takes bytes from the front of `in` up to the end of the next event and
  // returns it. A run of data with no 0xFF in it comes back as one span of
  // `in`; a sub-negotiation's span stays valid until the next call.
  TelnetEvent Next(std::span<const std::uint8_t>& in);

  // Sub-negotiations dropped: too long, empty, or cut off by another command.
  std::uint64_t DroppedSubnegotiations() const { return dropped_; }

 private:
  enum class State : std::uint8_t { kData, kIac, kNegotiate, kSub, kSubIac };

  // Keeps a sub-negotiation's byte while it fits.
  void Hold(std::span<const std::uint8_t> bytes);

  State state_ = State::kData;
  std::uint8_t command_ = 0;
  bool subTooLong_ = false;
  std::size_t subSize_ = 0;
  // The option byte, then the parameters.
  std::array<std::uint8_t, 1 + kMaxSubnegotiation> sub_{};
  std::uint64_t dropped_ = 0;
};

}  // namespace comm::detail
