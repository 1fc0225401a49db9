#include "stream_checker.h"

#include <algorithm>

#include "pattern.h"

namespace porttest {

void StreamChecker::Feed(const std::uint8_t* data, std::size_t count) {
  received_ += count;
  std::size_t i = 0;
  // While in step, bytes are checked as they come, with nothing held.
  if (pending_.empty())
    while (i < count && data[i] == Expected(next_)) {
      ++i;
      ++next_;
    }
  pending_.insert(pending_.end(), data + i, data + count);
  Settle(std::nullopt);
}

void StreamChecker::Finish(std::uint64_t sent) {
  Settle(sent);
  if (next_ < sent) CountMissing(sent - next_);
  next_ = std::max(next_, sent);
}

std::uint8_t StreamChecker::Expected(std::uint64_t offset) const {
  return PatternByte(seed_, offset) & mask_;
}

bool StreamChecker::PendingMatches(std::size_t from, std::uint64_t offset, std::size_t count) const {
  for (std::size_t k = 0; k < count; ++k)
    if (pending_[from + k] != Expected(offset + k)) return false;
  return true;
}

void StreamChecker::Settle(std::optional<std::uint64_t> sent) {
  const bool final = sent.has_value();
  while (!pending_.empty()) {
    if (final && next_ >= *sent) {
      CountExtra(pending_.size());
      pending_.clear();
      return;
    }
    if (pending_.front() == Expected(next_)) {
      pending_.pop_front();
      ++next_;
      continue;
    }
    // Undecided until enough bytes follow to tell which fault this is.
    if (!final && pending_.size() < 1 + kMaxShift + kConfirm) return;
    const std::size_t after = std::min(kConfirm, pending_.size() - 1);
    const bool oneWrongByte = after > 0 && PendingMatches(1, next_ + 1, after);
    if (!oneWrongByte && Resync(sent)) continue;
    // One wrong byte, or no way back into step found: count it wrong, go on.
    CountWrong();
    pending_.pop_front();
    ++next_;
  }
}

// After a byte that differs and is not one wrong byte alone: a run lost
// (the stream goes on further along) or added (it goes on further in).
bool StreamChecker::Resync(std::optional<std::uint64_t> sent) {
  for (std::size_t shift = 1; shift <= kMaxShift; ++shift) {
    const std::size_t window = std::min(kConfirm, pending_.size());
    if ((!sent || next_ + shift + window <= *sent) && PendingMatches(0, next_ + shift, window)) {
      CountMissing(shift);
      next_ += shift;
      return true;
    }
    if (shift < pending_.size() && PendingMatches(shift, next_, std::min(kConfirm, pending_.size() - shift))) {
      CountExtra(shift);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(shift));
      return true;
    }
  }
  return false;
}

void StreamChecker::CountMissing(std::uint64_t count) {
  if (!faults_.firstMissing) faults_.firstMissing = next_;
  faults_.missing += count;
}

void StreamChecker::CountWrong() {
  if (!faults_.firstWrong) faults_.firstWrong = next_;
  ++faults_.wrong;
}

void StreamChecker::CountExtra(std::uint64_t count) {
  if (!faults_.firstExtra) faults_.firstExtra = next_;
  faults_.extra += count;
}

}  // namespace porttest
