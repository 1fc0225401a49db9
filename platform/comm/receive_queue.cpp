/*
 * Sorts each received item into line errors, events, an output flow change or a queued byte, then
 * hands the queued bytes out oldest first. The order of the checks in Accept decides which effects
 * an item still has once it is dropped.
 */
#include "receive_queue.h"

#include <algorithm>

namespace comm::detail {

void ReceiveQueue::Accept(const InputItem& item, const DCB& dcb, bool discard, ReceiveOutcome& outcome) {
  const bool parityCheck = dcb.Flags & DCB_fParity;
  std::uint8_t byte = item.byte;
  switch (item.mark) {
    case InputItem::kBreak:
      outcome.errors |= CE_BREAK;
      outcome.events |= EV_BREAK;
      return;
    case InputItem::kParityError:
    case InputItem::kFramingError:
      // A framing error counts whatever the flags; without DCB_fParity a parity error is ignored
      // and its byte passes as good.
      if (item.mark == InputItem::kFramingError || parityCheck) {
        outcome.errors |= item.mark == InputItem::kFramingError ? CE_FRAME : CE_RXPARITY;
        outcome.events |= EV_ERR;
        if ((dcb.Flags & DCB_fErrorChar) && parityCheck) byte = static_cast<std::uint8_t>(dcb.ErrorChar);
      }
      break;
    default:
      break;
  }
  // Errors above are reported even for discarded input, but its XON and XOFF have no effect.
  if (discard) return;
  if ((dcb.Flags & DCB_fNull) && byte == 0) return;
  if (dcb.Flags & DCB_fOutX) {
    if (byte == static_cast<std::uint8_t>(dcb.XoffChar)) {
      outcome.outputFlow = -1;
      return;
    }
    if (byte == static_cast<std::uint8_t>(dcb.XonChar)) {
      outcome.outputFlow = +1;
      return;
    }
  }
  // With a capacity of 10, the eighth byte raises EV_RX80FULL: 7*5 < 40, 8*5 >= 40.
  const std::size_t before = bytes_.size();
  bytes_.push_back(byte);
  outcome.events |= EV_RXCHAR;
  if (byte == static_cast<std::uint8_t>(dcb.EvtChar)) outcome.events |= EV_RXFLAG;
  // Raised once as the queue crosses 80% of its size.
  if (before * 5 < capacity_ * 4 && (before + 1) * 5 >= capacity_ * 4) outcome.events |= EV_RX80FULL;
}

std::size_t ReceiveQueue::Take(std::uint8_t* destination, std::size_t max) {
  const std::size_t n = std::min(max, bytes_.size());
  std::copy_n(bytes_.begin(), n, destination);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

}  // namespace comm::detail
