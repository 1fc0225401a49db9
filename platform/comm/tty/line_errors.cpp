#include "comm/tty/line_errors.h"

#include <algorithm>

namespace comm::detail {

namespace {
// Counted errors whose marks never come (marking switched on late) are
// dropped beyond this many.
constexpr std::uint32_t kMaxOwed = 4096;
}  // namespace

void LineErrorAccount::Reset(const LineCounts& now) {
  base_ = now;
  owedFrame_ = owedParity_ = 0;
}

DWORD LineErrorAccount::Account(const LineCounts& now, bool marked, std::vector<InputItem>& items,
                                std::size_t first) {
  const LineCounts was = base_;
  base_ = now;
  DWORD errors = 0;
  if (now.overrun != was.overrun) errors |= CE_OVERRUN;
  if (now.bufferOverrun != was.bufferOverrun) errors |= CE_RXOVER;
  const std::uint32_t frame = now.frame - was.frame;
  const std::uint32_t parity = now.parity - was.parity;
  if (!marked) {
    // Without parity checking such bytes pass unmarked; parity is not reported.
    if (frame != 0) errors |= CE_FRAME;
    return errors;
  }
  owedFrame_ = std::min(owedFrame_ + frame, kMaxOwed);
  owedParity_ = std::min(owedParity_ + parity, kMaxOwed);
  for (std::size_t i = first; i < items.size(); ++i) {
    if (items[i].mark != InputItem::kParityError) continue;
    if (owedParity_ == 0 && owedFrame_ > 0) {
      items[i].mark = InputItem::kFramingError;
      --owedFrame_;
    } else if (owedParity_ > 0) {
      --owedParity_;
    }
  }
  return errors;
}

}  // namespace comm::detail
