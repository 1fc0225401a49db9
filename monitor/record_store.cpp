/*
 * Keeps records in a queue and, in step with it, the running number of each one's first row. Those
 * numbers do not shift when records leave the front: view row 0 is the first number still held.
 * Appending and changing the bound both end in DropToBound, the one place that counts drops.
 */
#include "monitor/record_store.h"

#include <algorithm>

#include "monitor/record_format.h"

namespace monitor {

size_t RecordStore::Append(Record record) {
  cost_ += CostOf(record);
  rowStart_.push_back(rowEnd_);
  rowEnd_ += RowCount(record);
  records_.push_back(std::move(record));
  return DropToBound();
}

size_t RecordStore::SetBound(uint64_t boundBytes) {
  bound_ = boundBytes;
  return DropToBound();
}

size_t RecordStore::ExcessOver(uint64_t boundBytes) const {
  uint64_t cost = cost_;
  size_t excess = 0;
  while (cost > boundBytes && records_.size() - excess > 1) cost -= CostOf(records_[excess++]);
  return excess;
}

size_t RecordStore::DropToBound() {
  size_t dropped = 0;
  while (cost_ > bound_ && records_.size() > 1) {
    cost_ -= CostOf(records_.front());
    records_.pop_front();
    rowStart_.pop_front();
    ++dropped;
  }
  dropped_ += dropped;
  return dropped;
}

void RecordStore::Clear() {
  records_.clear();
  rowStart_.clear();
  cost_ = 0;
}

std::deque<Record> RecordStore::TakeAll() {
  std::deque<Record> taken;
  taken.swap(records_);
  rowStart_.clear();
  cost_ = 0;
  return taken;
}

std::pair<size_t, size_t> RecordStore::RecordOfRow(size_t row) const {
  const uint64_t absolute = rowFirst() + row;
  const auto after = std::upper_bound(rowStart_.begin(), rowStart_.end(), absolute);
  // The last start not above the row marks its record: with starts 0, 3, 4, row 2 gives index 0,
  // place 2. The row must be below RowTotal().
  const size_t index = static_cast<size_t>(after - rowStart_.begin()) - 1;
  return {index, static_cast<size_t>(absolute - rowStart_[index])};
}

}  // namespace monitor
