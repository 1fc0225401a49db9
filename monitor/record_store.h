// The newest records within a bound: appending past it drops the oldest
// and counts them. Rows (16 bytes each) are numbered as the view shows them,
// so that a row finds its record without walking the store.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "monitor/record.h"

namespace monitor {

inline constexpr uint64_t kDefaultBoundBytes = 64ull << 20;

class RecordStore {
 public:
  explicit RecordStore(uint64_t boundBytes = kDefaultBoundBytes) : bound_(boundBytes) {}

  // A record costs its bytes plus a fixed share for itself, so that a flood
  // of one-byte records or of events is bounded too.
  static constexpr uint64_t kRecordCost = 64;
  static uint64_t CostOf(const Record& record) { return record.bytes.size() + kRecordCost; }

  // Keeps the newest records within the bound (the newest always, even alone
  // above it). Returns how many records this dropped from the front.
  size_t Append(Record record);
  // How many of the oldest records a bound of `boundBytes` would drop, so
  // that a view can announce their rows before they go.
  size_t ExcessOver(uint64_t boundBytes) const;
  // Lowers or raises the bound; returns the records dropped.
  size_t SetBound(uint64_t boundBytes);
  void Clear();

  uint64_t Bound() const { return bound_; }
  uint64_t Cost() const { return cost_; }
  uint64_t Dropped() const { return dropped_; }
  size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  const Record& At(size_t index) const { return records_[index]; }
  // Takes every record out, leaving the store empty (its dropped count stays).
  std::deque<Record> TakeAll();

  size_t RowTotal() const { return static_cast<size_t>(rowEnd_ - rowFirst()); }
  // The record a row shows and the row's place within it.
  std::pair<size_t, size_t> RecordOfRow(size_t row) const;
  size_t FirstRowOf(size_t index) const { return static_cast<size_t>(rowStart_[index] - rowFirst()); }

 private:
  size_t DropToBound();
  uint64_t rowFirst() const { return rowStart_.empty() ? rowEnd_ : rowStart_.front(); }

  uint64_t bound_;
  uint64_t cost_ = 0;
  uint64_t dropped_ = 0;
  std::deque<Record> records_;
  std::deque<uint64_t> rowStart_;  // each record's first row, counted since the store began
  uint64_t rowEnd_ = 0;
};

}  // namespace monitor
