// The client side of an RFC 2217 connection, whole and pure: the bytes a
// socket read go in, the serial data and the port's changes come out, and
// what must be sent back is appended to a buffer. A transport around it only
// moves bytes and waits on its states with deadlines:
//
//   Open(out)                              send; then, as bytes arrive:
//   n = Receive(buf, changes)              buf[0..n) is data; raise changes;
//   if (HasAnswers()) TakeAnswers(out)     send (when the socket takes it)
//   Negotiation() == kDone                 -> RequestNotifications, RequestLine
//   LineAnswered() && LineAsAsked()        -> the block holds; else refused
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/rfc2217/port.h"
#include "comm/rfc2217/telnet_decoder.h"
#include "comm/rfc2217/telnet_options.h"

namespace comm::detail {

class Rfc2217Client {
 public:
  // What we say when the server asks who we are.
  static constexpr std::string_view kSignature = "serialtester";

  Rfc2217Client();

  // Our option requests: COM-PORT-OPTION from our side (required), BINARY
  // and SUPPRESS-GO-AHEAD both ways (asked, a refusal is fine).
  void Open(std::vector<std::uint8_t>& out);

  // Reads what the server sent, in place: its data is moved to the front of
  // `bytes` (nothing moves in a slice with no 0xFF) and its length returned;
  // notices update Port() and are ORed into `changes`. Any split of the
  // stream gives the same data, changes and states.
  std::size_t Receive(std::span<std::uint8_t> bytes, PortChanges& changes);

  // Negotiation answers and our signature, owed to the server. Bounded
  // however the server floods: one answer per option and side at most.
  bool HasAnswers() const { return options_.HasAnswers() || signatureOwed_; }
  void TakeAnswers(std::vector<std::uint8_t>& out);

  NegotiationStatus Negotiation() const { return options_.Status(); }
  bool BinaryReceive() const;  // the server sends 8-bit data (RFC 856)
  bool BinarySend() const;

  Rfc2217Port& Port() { return port_; }
  const Rfc2217Port& Port() const { return port_; }

  // The server's SIGNATURE text, once it answered a request for it.
  const std::string& ServerSignature() const { return serverSignature_; }
  static void RequestSignature(std::vector<std::uint8_t>& out);

  // Sub-negotiations dropped (too long, empty, cut off) and COM-PORT-OPTION
  // notices that were not understood (a client code, short values); for
  // diagnostics.
  std::uint64_t DroppedSubnegotiations() const { return decoder_.DroppedSubnegotiations(); }
  std::uint64_t IgnoredNotices() const { return ignored_; }

 private:
  void Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> params, PortChanges& changes);

  TelnetDecoder decoder_;
  TelnetNegotiator options_;
  Rfc2217Port port_;
  bool signatureOwed_ = false;
  std::string serverSignature_;
  std::uint64_t ignored_ = 0;
};

}  // namespace comm::detail
