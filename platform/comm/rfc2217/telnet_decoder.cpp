#include "comm/rfc2217/telnet_decoder.h"

#include <algorithm>
#include <cstring>

#include "comm/rfc2217/telnet_wire.h"

namespace comm::detail {
namespace {

using telnet::kIac;

// Bytes before the first IAC of `bytes`, from `from` on.
std::size_t RunWithoutIac(std::span<const std::uint8_t> bytes, std::size_t from) {
  const void* iac = std::memchr(bytes.data() + from, kIac, bytes.size() - from);
  return iac ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(iac) - bytes.data()) : bytes.size();
}

TelnetEvent Data(std::span<const std::uint8_t>& in, std::size_t size) {
  TelnetEvent e;
  e.kind = TelnetEvent::Kind::kData;
  e.bytes = in.first(size);
  in = in.subspan(size);
  return e;
}

}  // namespace

void TelnetDecoder::Hold(std::span<const std::uint8_t> bytes) {
  const std::size_t room = sub_.size() - subSize_;
  if (bytes.size() > room) subTooLong_ = true;
  const std::size_t n = std::min(bytes.size(), room);
  std::copy_n(bytes.begin(), n, sub_.begin() + static_cast<std::ptrdiff_t>(subSize_));
  subSize_ += n;
}

TelnetEvent TelnetDecoder::Next(std::span<const std::uint8_t>& in) {
  while (!in.empty()) {
    switch (state_) {
      case State::kData: {
        const std::size_t run = RunWithoutIac(in, 0);
        if (run > 0) return Data(in, run);
        in = in.subspan(1);
        state_ = State::kIac;
        break;
      }
      case State::kIac: {
        const std::uint8_t b = in.front();
        state_ = State::kData;
        if (b == kIac) {
          // The second IAC is the data byte: hand it out with the run after it.
          return Data(in, RunWithoutIac(in, 1));
        }
        in = in.subspan(1);
        if (b >= telnet::kWill && b <= telnet::kDont) {
          command_ = b;
          state_ = State::kNegotiate;
        } else if (b == telnet::kSb) {
          subSize_ = 0;
          subTooLong_ = false;
          state_ = State::kSub;
        } else {
          // RFC 854's other commands, a stray SE, or a byte that is none: the
          // caller ignores them; nothing else is lost.
          TelnetEvent e;
          e.kind = TelnetEvent::Kind::kCommand;
          e.command = b;
          return e;
        }
        break;
      }
      case State::kNegotiate: {
        TelnetEvent e;
        e.kind = TelnetEvent::Kind::kNegotiation;
        e.command = command_;
        e.option = in.front();
        in = in.subspan(1);
        state_ = State::kData;
        return e;
      }
      case State::kSub: {
        const std::size_t run = RunWithoutIac(in, 0);
        Hold(in.first(run));
        in = in.subspan(run);
        if (!in.empty()) {
          in = in.subspan(1);
          state_ = State::kSubIac;
        }
        break;
      }
      case State::kSubIac: {
        const std::uint8_t b = in.front();
        if (b == kIac) {
          Hold(in.first(1));
          in = in.subspan(1);
          state_ = State::kSub;
        } else if (b == telnet::kSe) {
          in = in.subspan(1);
          state_ = State::kData;
          if (subTooLong_ || subSize_ == 0) {
            ++dropped_;
            break;
          }
          TelnetEvent e;
          e.kind = TelnetEvent::Kind::kSubnegotiation;
          e.option = sub_[0];
          e.bytes = std::span<const std::uint8_t>(sub_).subspan(1, subSize_ - 1);
          return e;
        } else {
          // Only IAC IAC and IAC SE belong inside (RFC 855): the peer cut this
          // one off. Drop it and read the command as one outside.
          ++dropped_;
          state_ = State::kIac;
        }
        break;
      }
    }
  }
  return {};
}

}  // namespace comm::detail
