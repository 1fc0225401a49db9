// The flow control a transport cannot do, both ways. Output: held by an XOFF
// received (or SETXOFF) and by a low DSR under DSR output flow. Input: the far
// end held, as the receive queue fills, by an XOFF sent first or by DTR or
// RTS dropped (handshake), and released as it drains; dropped while DSR is
// low (DSR sensitivity). And RTS raised only while output waits (toggle).
// Like the receive queue it reads the settings of the block passed in and
// changes lines through the transport passed in.
#pragma once

#include <cstdint>
#include <optional>

#include "comm/core/receive_queue.h"
#include "comm/core/transport.h"

namespace comm::detail {

class FlowControl {
 public:
  // Before `next` replaces `current`: an XON is owed when input XON/XOFF
  // goes while the far end is held; an XOFF received is forgotten when
  // output XON/XOFF goes.
  void Reconfigure(const DCB& current, const DCB& next);
  // DTR and RTS as the control modes ask; `outputActive`: bytes wait or are
  // still on their way out (RTS toggle).
  void SetLines(const DCB& dcb, Transport& transport, bool outputActive);

  // Output.
  // As if the far end had sent XOFF (true) or XON (false).
  void SetStoppedByXoff(bool stopped) { stoppedByXoff_ = stopped; }
  bool StoppedByXoff() const { return stoppedByXoff_; }
  bool OutputHeld(const DCB& dcb, Transport& transport) const;
  // The XON or XOFF that goes out before any other byte, and that it went.
  std::optional<std::uint8_t> FlowChar() const { return flowChar_; }
  void FlowCharSent() { flowChar_.reset(); }
  // Output starts moving / the transmitter went empty (RTS toggle).
  void OutputStarts(const DCB& dcb, Transport& transport);
  void OutputEmptied(Transport& transport);

  // Input.
  // Holds or releases the far end as the queue fills or drains.
  void FollowQueue(const DCB& dcb, Transport& transport, const ReceiveQueue& queue);
  bool DiscardsInput(const DCB& dcb, Transport& transport) const;

  // The COMSTAT flags of the hold states.
  DWORD StatusFlags(const DCB& dcb) const;

 private:
  bool stoppedByXoff_ = false;  // output stopped by XOFF (or SETXOFF)
  bool inputHeld_ = false;      // we asked the far end to stop
  bool rtsToggleOn_ = false;
  std::optional<std::uint8_t> flowChar_;
};

}  // namespace comm::detail
