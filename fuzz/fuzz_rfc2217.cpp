// Input: what an RFC 2217 server sends, as one stream. Checks that the
// client's reading does not depend on how the stream is split (fed whole,
// and in slices whose sizes come from the input), that its data is never
// longer than what came and reads back the same once escaped again, and
// that what it owes the server stays bounded however the server floods.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "comm/rfc2217/client.h"
#include "comm/rfc2217/telnet_wire.h"

namespace {

using namespace comm::detail;
using Bytes = std::vector<std::uint8_t>;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  Bytes data;
  PortChanges changes;
  comm::DWORD modem = 0;
  bool answered = false, asAsked = false, suspended = false;
  NegotiationStatus negotiation = NegotiationStatus::kPending;
  Bytes answers;
  std::string signature;
  std::uint64_t ignored = 0, dropped = 0;

  bool operator==(const Outcome& o) const {
    return data == o.data && changes.events == o.changes.events && changes.lineErrors == o.changes.lineErrors &&
           modem == o.modem && answered == o.answered && asAsked == o.asAsked && suspended == o.suspended &&
           negotiation == o.negotiation && answers == o.answers && signature == o.signature && ignored == o.ignored &&
           dropped == o.dropped;
  }
};

// Feeds `stream` in slices of 1 + (seed's next value % 13) bytes; seed 0 feeds it whole.
Outcome Read(std::span<const std::uint8_t> stream, std::uint32_t seed) {
  Rfc2217Client client;
  Bytes out;
  client.Open(out);
  comm::DCB dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  client.Port().RequestLine(*LineRequestOf(dcb), out);
  Outcome o;
  std::size_t at = 0;
  std::uint32_t next = seed;
  while (at < stream.size()) {
    next = next * 1103515245u + 12345u;
    const std::size_t n = seed == 0 ? stream.size() : std::min<std::size_t>(1 + (next >> 16) % 13, stream.size() - at);
    // An exact copy of the slice, so that a read past it shows.
    Bytes slice(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    const std::size_t kept = client.Receive(slice, o.changes);
    Check(kept <= n);
    o.data.insert(o.data.end(), slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(kept));
    at += n;
  }
  o.modem = client.Port().ModemStatus();
  Check((o.modem & ~0xF0u) == 0);
  o.answered = client.Port().LineAnswered();
  o.asAsked = client.Port().LineAsAsked();
  o.suspended = client.Port().OutputSuspended();
  o.negotiation = client.Negotiation();
  client.TakeAnswers(o.answers);
  // One answer per option and side, and our signature.
  Check(o.answers.size() <= 512 * 3 + 4 + 2 * Rfc2217Client::kSignature.size() + 2);
  o.signature = client.ServerSignature();
  Check(o.signature.size() <= TelnetDecoder::kMaxSubnegotiation);
  o.ignored = client.IgnoredNotices();
  o.dropped = client.DroppedSubnegotiations();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::span<const std::uint8_t> stream(bytes, size);
  const Outcome whole = Read(stream, 0);
  Check(whole.data.size() <= size);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i) seed = seed * 31 + bytes[i];
  Check(Read(stream, seed) == whole);

  // The data, escaped again, is read back as itself.
  Bytes escaped;
  telnet::AppendEscaped(escaped, whole.data);
  TelnetDecoder decoder;
  Bytes again;
  std::span<const std::uint8_t> in = escaped;
  for (TelnetEvent e = decoder.Next(in); e.kind != TelnetEvent::Kind::kNone; e = decoder.Next(in)) {
    Check(e.kind == TelnetEvent::Kind::kData);
    again.insert(again.end(), e.bytes.begin(), e.bytes.end());
  }
  Check(again == whole.data);
  return 0;
}
