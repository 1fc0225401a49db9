#include "comm/virtual/wire.h"

#include <algorithm>

namespace comm::detail {

// Listeners are called under the wire's lock: they only wake threads and
// never take a device lock, so this cannot deadlock, and a listener that
// Stop() removed is never called again.

VirtualWire::End* VirtualWire::Own(int side, unsigned generation) {
  End& end = ends_[side];
  return end.generation == generation ? &end : nullptr;
}

DWORD VirtualWire::Open(int side, unsigned& generation) {
  std::lock_guard lock(mutex_);
  End& end = ends_[side];
  if (!end.present) return ERROR_FILE_NOT_FOUND;
  if (end.open) return ERROR_ACCESS_DENIED;
  end.open = true;
  generation = ++end.generation;
  end.incoming.clear();
  end.lineErrors = 0;
  end.writerWaiting = false;
  // Opening raises DTR and RTS, as a tty's open does.
  SetLine(side, end.dtr, true, EV_DSR | EV_RLSD);
  SetLine(side, end.rts, true, EV_CTS);
  return ERROR_SUCCESS;
}

void VirtualWire::Close(int side, unsigned generation) {
  std::lock_guard lock(mutex_);
  End* end = Own(side, generation);
  if (!end || !end->open) return;
  end->listener = nullptr;
  end->open = false;
  end->ctsFlow = false;
  end->incoming.clear();
  SetLine(side, end->dtr, false, EV_DSR | EV_RLSD);
  SetLine(side, end->rts, false, EV_CTS);
  // Output waiting for room here may go now (into nowhere).
  if (TransportListener* far = ends_[Far(side)].listener) far->OutputReady();
}

void VirtualWire::SetListener(int side, unsigned generation, TransportListener* listener) {
  std::lock_guard lock(mutex_);
  End* end = Own(side, generation);
  if (!end) return;
  end->listener = listener;
  // Unplugged between its open and its start: told now.
  if (listener && !end->present) listener->DeviceLost();
}

// What arrived before an unplug stays readable; then the device is gone.
IoStatus VirtualWire::Read(int side, unsigned generation, std::vector<InputItem>& out, std::size_t max,
                           DWORD& lineErrors) {
  std::lock_guard lock(mutex_);
  End* own = Own(side, generation);
  if (!own) return IoStatus::kHangUp;
  End& end = *own;
  const std::size_t n = std::min(max, end.incoming.size());
  out.insert(out.end(), end.incoming.begin(), end.incoming.begin() + static_cast<std::ptrdiff_t>(n));
  end.incoming.erase(end.incoming.begin(), end.incoming.begin() + static_cast<std::ptrdiff_t>(n));
  lineErrors |= end.lineErrors;
  end.lineErrors = 0;
  End& far = ends_[Far(side)];
  if (n > 0 && far.writerWaiting) {
    far.writerWaiting = false;
    if (far.listener) far.listener->OutputReady();
  }
  if (n == 0 && !end.present) return IoStatus::kHangUp;
  return n > 0 ? IoStatus::kOk : IoStatus::kWouldBlock;
}

IoStatus VirtualWire::Write(int side, unsigned generation, const std::uint8_t* data, std::size_t count,
                            std::size_t& accepted) {
  std::lock_guard lock(mutex_);
  accepted = 0;
  End* own = Own(side, generation);
  if (!own || !own->present) return IoStatus::kHangUp;
  End& end = *own;
  End& far = ends_[Far(side)];
  // Held output is woken again by the control or the line change that releases it.
  if (end.holdTransmitter || (end.ctsFlow && !far.rts)) return IoStatus::kOk;
  if (!Receives(Far(side))) {
    accepted = count;  // a cable to nothing
    return IoStatus::kOk;
  }
  accepted = std::min(count, kInFlight - std::min(kInFlight, far.incoming.size()));
  for (std::size_t i = 0; i < accepted; ++i) far.incoming.push_back(InputItem{data[i], InputItem::kData});
  if (accepted < count) end.writerWaiting = true;
  if (accepted > 0 && far.listener) far.listener->InputReady();
  return IoStatus::kOk;
}

std::size_t VirtualWire::IncomingCount(int side, unsigned generation) {
  std::lock_guard lock(mutex_);
  const End* end = Own(side, generation);
  if (!end) return 0;
  const auto& in = end->incoming;
  return static_cast<std::size_t>(
      std::count_if(in.begin(), in.end(), [](const InputItem& i) { return i.mark != InputItem::kBreak; }));
}

bool VirtualWire::Dcd(int side) const {
  return ends_[side].carrier.value_or(ends_[Far(side)].dtr);
}

DWORD VirtualWire::ModemStatus(int side, unsigned generation) {
  std::lock_guard lock(mutex_);
  const End* end = Own(side, generation);
  if (!end || !end->present) return 0;
  const End& far = ends_[Far(side)];
  return (far.rts ? MS_CTS_ON : 0) | (far.dtr ? MS_DSR_ON : 0) | (Dcd(side) ? MS_RLSD_ON : 0);
}

// Changes one of `side`'s output lines and tells the far end which of its inputs moved.
void VirtualWire::SetLine(int side, bool& line, bool on, DWORD farEvents) {
  if (line == on) return;
  line = on;
  End& far = ends_[Far(side)];
  if (far.carrier) farEvents &= ~EV_RLSD;  // its DCD is forced
  if (!far.listener || !far.present) return;
  far.listener->LinesChanged(farEvents);
  if (farEvents & EV_CTS) far.listener->OutputReady();
}

DWORD VirtualWire::Escape(int side, unsigned generation, DWORD function) {
  std::lock_guard lock(mutex_);
  End* own = Own(side, generation);
  if (!own || !own->present) return ERROR_DEVICE_NOT_CONNECTED;
  End& end = *own;
  switch (function) {
    case SETDTR:
    case CLRDTR: SetLine(side, end.dtr, function == SETDTR, EV_DSR | EV_RLSD); return ERROR_SUCCESS;
    case SETRTS:
    case CLRRTS: SetLine(side, end.rts, function == SETRTS, EV_CTS); return ERROR_SUCCESS;
    case SETBREAK: Deliver(Far(side), InputItem{0, InputItem::kBreak}); return ERROR_SUCCESS;
    case CLRBREAK: return ERROR_SUCCESS;
    default: return ERROR_INVALID_PARAMETER;
  }
}

void VirtualWire::DiscardIncoming(int side, unsigned generation) {
  std::lock_guard lock(mutex_);
  End* end = Own(side, generation);
  if (!end) return;
  end->incoming.clear();
  End& far = ends_[Far(side)];
  if (far.writerWaiting && far.listener) {
    far.writerWaiting = false;
    far.listener->OutputReady();
  }
}

void VirtualWire::SetCtsFlow(int side, unsigned generation, bool on) {
  std::lock_guard lock(mutex_);
  if (End* end = Own(side, generation)) end->ctsFlow = on;
}

void VirtualWire::Unplug(int side) {
  std::lock_guard lock(mutex_);
  End& end = ends_[side];
  if (!end.present) return;
  end.present = false;
  // The far end's DSR, DCD and CTS drop: nothing drives them any more.
  SetLine(side, end.dtr, false, EV_DSR | EV_RLSD);
  SetLine(side, end.rts, false, EV_CTS);
  if (end.listener) end.listener->DeviceLost();
  // Output waiting for room here goes now (into nowhere).
  End& far = ends_[Far(side)];
  if (far.writerWaiting && far.listener) {
    far.writerWaiting = false;
    far.listener->OutputReady();
  }
}

void VirtualWire::PlugBack(int side) {
  std::lock_guard lock(mutex_);
  End& end = ends_[side];
  if (end.present) return;
  // A new device: nothing of the old one's state, and its transport, if
  // still open, belongs to the old generation.
  const unsigned generation = end.generation + 1;
  end = End{};
  end.generation = generation;
}

// A break or a marked byte goes past the in-flight limit: it is one item and
// the hardware would not wait for room either.
void VirtualWire::Deliver(int toSide, InputItem item) {
  End& to = ends_[toSide];
  if (!Receives(toSide)) return;
  to.incoming.push_back(item);
  if (to.listener) to.listener->InputReady();
}

void VirtualWire::PulseRing(int side) {
  std::lock_guard lock(mutex_);
  if (TransportListener* l = ends_[side].listener) l->LinesChanged(EV_RING);
}

void VirtualWire::SendToFar(int side, InputItem item) {
  std::lock_guard lock(mutex_);
  Deliver(Far(side), item);
}

void VirtualWire::InjectLineErrors(int side, DWORD errors) {
  std::lock_guard lock(mutex_);
  End& end = ends_[side];
  if (!Receives(side)) return;
  end.lineErrors |= errors;
  if (end.listener) end.listener->InputReady();
}

void VirtualWire::SetCarrier(int side, bool on) {
  std::lock_guard lock(mutex_);
  const bool before = Dcd(side);
  ends_[side].carrier = on;
  if (before != on && ends_[side].listener) ends_[side].listener->LinesChanged(EV_RLSD);
}

void VirtualWire::HoldTransmitter(int side, bool hold) {
  std::lock_guard lock(mutex_);
  End& end = ends_[side];
  end.holdTransmitter = hold;
  if (!hold && end.listener) end.listener->OutputReady();
}

// --- VirtualTransport ------------------------------------------------------

DWORD VirtualTransport::Configure(const DCB& dcb) {
  wire_->SetCtsFlow(side_, generation_, dcb.Flags & DCB_fOutxCtsFlow);
  return ERROR_SUCCESS;
}

IoStatus VirtualTransport::Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD&) {
  return wire_->Read(side_, generation_, out, max, lineErrors);
}

IoStatus VirtualTransport::Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD&) {
  return wire_->Write(side_, generation_, data, count, accepted);
}

DWORD VirtualTransport::ModemStatus(DWORD& status) {
  status = wire_->ModemStatus(side_, generation_);
  return ERROR_SUCCESS;
}

void VirtualTransport::DiscardDriverBuffers(bool, bool input) {
  if (input) wire_->DiscardIncoming(side_, generation_);
}

}  // namespace comm::detail
