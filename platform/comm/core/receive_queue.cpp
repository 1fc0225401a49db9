/*
 * Filters incoming bytes by the DCB's rules and holds the accepted ones until Take copies them
 * out. The bulk Accept overloads split input into runs of plain bytes, which go to Store in one
 * piece, and single items that AcceptOne checks against the rules. Store fills the waiting
 * reader's buffer first and queues the rest. Events, errors and flow requests only accumulate in
 * the ReceiveOutcome for the caller to act on. No lock is taken here, so callers must serialise
 * access.
 */
#include "comm/core/receive_queue.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace comm::detail {

// The default Sink has no room, so an accepted byte goes to the queue.
void ReceiveQueue::Accept(const InputItem& item, const DCB& dcb, bool discard, ReceiveOutcome& outcome) {
  Sink none;
  AcceptOne(item, dcb, discard, outcome, none);
}

namespace {

// The bytes a rule looks at under these settings; all others are plain.
std::array<bool, 256> SpecialBytes(const DCB& dcb) {
  std::array<bool, 256> special{};
  if (dcb.Flags & DCB_fNull) special[0] = true;
  if (dcb.Flags & DCB_fOutX) {
    special[static_cast<std::uint8_t>(dcb.XonChar)] = true;
    special[static_cast<std::uint8_t>(dcb.XoffChar)] = true;
  }
  // Special under all settings, as AcceptOne must see it to raise EV_RXFLAG.
  special[static_cast<std::uint8_t>(dcb.EvtChar)] = true;
  return special;
}

// The length of the run of plain bytes at the start of `bytes`. With the
// event character the only special byte (no NUL stripping, no XON/XOFF
// output flow: the usual settings) it is a memchr.
std::size_t PlainRun(const std::uint8_t* bytes, std::size_t count, const DCB& dcb,
                     const std::array<bool, 256>& special) {
  if (!(dcb.Flags & (DCB_fNull | DCB_fOutX))) {
    const void* hit = std::memchr(bytes, static_cast<std::uint8_t>(dcb.EvtChar), count);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes) : count;
  }
  std::size_t n = 0;
  while (n < count && !special[bytes[n]]) ++n;
  return n;
}

}  // namespace

std::size_t ReceiveQueue::Accept(const InputItem* items, std::size_t count, const DCB& dcb, bool discard,
                                 ReceiveOutcome& outcome, std::uint8_t* direct, std::size_t directRoom) {
  // Older queued bytes must be read first, so `direct` gets no room unless the queue is empty. One
  // look is enough: Store queues nothing until `direct` is full.
  Sink sink{Size() == 0 ? direct : nullptr, Size() == 0 && direct ? directRoom : 0, 0};
  const std::array<bool, 256> special = SpecialBytes(dcb);
  std::array<std::uint8_t, 256> run;
  std::size_t i = 0;
  while (i < count) {
    std::size_t n = 0;
    // With `discard` no run forms, so every item reaches AcceptOne and its errors still count. A
    // marked item also ends a run.
    while (!discard && i + n < count && n < run.size() && items[i + n].mark == InputItem::kData &&
           !special[items[i + n].byte]) {
      run[n] = items[i + n].byte;
      ++n;
    }
    if (n > 0) {
      Store(run.data(), n, outcome, sink);
      i += n;
      continue;
    }
    AcceptOne(items[i], dcb, discard, outcome, sink);
    ++i;
  }
  return sink.used;
}

std::size_t ReceiveQueue::Accept(const std::uint8_t* bytes, std::size_t count, const DCB& dcb, bool discard,
                                 ReceiveOutcome& outcome, std::uint8_t* direct, std::size_t directRoom) {
  Sink sink{Size() == 0 ? direct : nullptr, Size() == 0 && direct ? directRoom : 0, 0};
  const std::array<bool, 256> special = SpecialBytes(dcb);
  std::size_t i = 0;
  while (i < count) {
    const std::size_t n = discard ? 0 : PlainRun(bytes + i, count - i, dcb, special);
    if (n > 0) {
      Store(bytes + i, n, outcome, sink);
      i += n;
      continue;
    }
    AcceptOne(InputItem{bytes[i], InputItem::kData}, dcb, discard, outcome, sink);
    ++i;
  }
  return sink.used;
}

void ReceiveQueue::AcceptOne(const InputItem& item, const DCB& dcb, bool discard, ReceiveOutcome& outcome,
                             Sink& sink) {
  const bool parityCheck = dcb.Flags & DCB_fParity;
  std::uint8_t byte = item.byte;
  switch (item.mark) {
    case InputItem::kBreak:
      outcome.errors |= CE_BREAK;
      outcome.events |= EV_BREAK;
      // A break stores nothing, not even its zero byte.
      return;
    case InputItem::kParityError:
    case InputItem::kFramingError:
      // A framing error counts under any settings, a parity error only with DCB_fParity; without
      // it the byte passes as ordinary data. Replacement by ErrorChar needs DCB_fParity in both
      // cases.
      if (item.mark == InputItem::kFramingError || parityCheck) {
        outcome.errors |= item.mark == InputItem::kFramingError ? CE_FRAME : CE_RXPARITY;
        outcome.events |= EV_ERR;
        if ((dcb.Flags & DCB_fErrorChar) && parityCheck) byte = static_cast<std::uint8_t>(dcb.ErrorChar);
      }
      break;
    default:
      break;
  }
  if (discard) return;
  // From here on the rules see the replaced byte, so an ErrorChar of 0 is dropped under DCB_fNull.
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
  // Tested after flow control: an EvtChar equal to XonChar or XoffChar raises no EV_RXFLAG under
  // DCB_fOutX.
  if (byte == static_cast<std::uint8_t>(dcb.EvtChar)) outcome.events |= EV_RXFLAG;
  Store(&byte, 1, outcome, sink);
}

void ReceiveQueue::Store(const std::uint8_t* bytes, std::size_t n, ReceiveOutcome& outcome, Sink& sink) {
  outcome.events |= EV_RXCHAR;
  // `used` never passes `room`, so the subtraction cannot wrap. With room 10, used 8 and n 5, two
  // bytes go direct and three are queued.
  const std::size_t direct = std::min(n, sink.room - sink.used);
  if (direct > 0) {
    std::copy_n(bytes, direct, sink.direct + sink.used);
    sink.used += direct;
    bytes += direct;
    n -= direct;
  }
  if (n == 0) return;
  const std::size_t before = Size();
  // With a block of 4096, begin_ 4000, end_ 4090 and n 10, only 6 bytes are free at the end: the
  // 90 queued bytes move to the front and end_ becomes 100 without growing. The first call finds
  // an empty block and allocates capacity_ bytes.
  if (bytes_.size() - end_ < n) {
    // Down to the front first; grown only when that is not room enough
    // (a queue made smaller than what it holds still takes what was read).
    if (before > 0) std::memmove(bytes_.data(), bytes_.data() + begin_, before);
    begin_ = 0;
    end_ = before;
    if (bytes_.size() < before + n) bytes_.resize(std::max(before + n, capacity_));
  }
  std::memcpy(bytes_.data() + end_, bytes, n);
  end_ += n;
  // Raised once as the queue crosses 80% of its size.
  if (before * 5 < capacity_ * 4 && (before + n) * 5 >= capacity_ * 4) outcome.events |= EV_RX80FULL;
}

std::size_t ReceiveQueue::Take(std::uint8_t* destination, std::size_t max) {
  const std::size_t n = std::min(max, Size());
  if (n > 0) std::memcpy(destination, bytes_.data() + begin_, n);
  begin_ += n;
  // Starting over at the front when empty gives the next Store the whole block without a move.
  if (begin_ == end_) begin_ = end_ = 0;
  return n;
}

}  // namespace comm::detail
