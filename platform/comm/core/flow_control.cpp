/*
 * Turns queue fill, received XOFFs and modem lines into hold states, and hold states back into
 * line changes or one pending flow character. FollowQueue decides when the far end is held;
 * SetLines reapplies that decision to DTR and RTS, and StatusFlags reports it. Characters are only
 * left in flowChar_ here; the caller sends them and confirms with FlowCharSent.
 */
#include "comm/core/flow_control.h"

#include "comm/core/dcb_rules.h"

namespace comm::detail {

void FlowControl::Reconfigure(const DCB& current, const DCB& next) {
  // The XON comes from the outgoing block, whose characters the far end was stopped with; without
  // it the far end could stay stopped.
  if (inputHeld_ && (current.Flags & DCB_fInX) && !(next.Flags & DCB_fInX))
    flowChar_ = static_cast<std::uint8_t>(current.XonChar);
  if (!(next.Flags & DCB_fOutX)) stoppedByXoff_ = false;
}

// The handshake modes follow inputHeld_.
void FlowControl::SetLines(const DCB& dcb, Transport& transport, bool outputActive) {
  switch (DtrControl(dcb)) {
    case DTR_CONTROL_DISABLE: transport.Escape(CLRDTR); break;
    case DTR_CONTROL_ENABLE: transport.Escape(SETDTR); break;
    default: transport.Escape(inputHeld_ ? CLRDTR : SETDTR); break;
  }
  switch (RtsControl(dcb)) {
    case RTS_CONTROL_DISABLE: transport.Escape(CLRRTS); break;
    case RTS_CONTROL_ENABLE: transport.Escape(SETRTS); break;
    case RTS_CONTROL_HANDSHAKE: transport.Escape(inputHeld_ ? CLRRTS : SETRTS); break;
    default:
      // Toggle mode records what it set, so that OutputStarts and OutputEmptied change RTS only on
      // a transition.
      rtsToggleOn_ = outputActive;
      transport.Escape(rtsToggleOn_ ? SETRTS : CLRRTS);
      break;
  }
}

bool FlowControl::OutputHeld(const DCB& dcb, Transport& transport) const {
  // An access server's flow-control suspend holds output as XOFF does.
  if (stoppedByXoff_ || transport.OutputHeld()) return true;
  if (!(dcb.Flags & DCB_fOutxDsrFlow)) return false;
  // Starting from 0 means that a status call which leaves it untouched counts as DSR low and holds
  // output.
  DWORD lines = 0;
  transport.ModemStatus(lines);
  return !(lines & MS_DSR_ON);
}

void FlowControl::OutputStarts(const DCB& dcb, Transport& transport) {
  if (RtsControl(dcb) != RTS_CONTROL_TOGGLE || rtsToggleOn_) return;
  transport.Escape(SETRTS);
  rtsToggleOn_ = true;
}

void FlowControl::OutputEmptied(Transport& transport) {
  if (!rtsToggleOn_) return;
  transport.Escape(CLRRTS);
  rtsToggleOn_ = false;
}

void FlowControl::FollowQueue(const DCB& dcb, Transport& transport, const ReceiveQueue& queue) {
  const bool xonXoff = dcb.Flags & DCB_fInX;
  const bool dtrHandshake = DtrControl(dcb) == DTR_CONTROL_HANDSHAKE;
  const bool rtsHandshake = RtsControl(dcb) == RTS_CONTROL_HANDSHAKE;
  if (!xonXoff && !dtrHandshake && !rtsHandshake) {
    inputHeld_ = false;
    return;
  }
  // XoffLim is the least free room allowed; XonLim the fill at which input may resume.
  const bool nearlyFull = queue.Room() < dcb.XoffLim;
  // With XoffLim 512 and XonLim 2048, the hold starts when Room() falls to 511 and ends once
  // Size() is down to 2048. In between nothing changes, so the far end is not stopped and
  // restarted for every few bytes.
  if (!inputHeld_ && nearlyFull) {
    inputHeld_ = true;
    if (xonXoff) flowChar_ = static_cast<std::uint8_t>(dcb.XoffChar);
    if (dtrHandshake) transport.Escape(CLRDTR);
    if (rtsHandshake) transport.Escape(CLRRTS);
  } else if (inputHeld_ && !nearlyFull && queue.Size() <= dcb.XonLim) {
    inputHeld_ = false;
    // Overwrites an XOFF that has not gone out yet, so only the latest state is sent.
    if (xonXoff) flowChar_ = static_cast<std::uint8_t>(dcb.XonChar);
    if (dtrHandshake) transport.Escape(SETDTR);
    if (rtsHandshake) transport.Escape(SETRTS);
  }
}

bool FlowControl::DiscardsInput(const DCB& dcb, Transport& transport) const {
  if (!(dcb.Flags & DCB_fDsrSensitivity)) return false;
  DWORD lines = 0;
  transport.ModemStatus(lines);
  return !(lines & MS_DSR_ON);
}

DWORD FlowControl::StatusFlags(const DCB& dcb) const {
  constexpr DWORD kXoffHold = 0x08, kXoffSent = 0x10;
  return (stoppedByXoff_ ? kXoffHold : 0) | (inputHeld_ && (dcb.Flags & DCB_fInX) ? kXoffSent : 0);
}

}  // namespace comm::detail
