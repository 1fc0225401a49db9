#include "comm/core/input_staging.h"

#include <algorithm>

namespace comm::detail {

InputChunk InputStaging::Next(Transport& transport, std::size_t room) {
  InputChunk chunk;
  DWORD error = 0;
  if (!transport.PlainInput()) {
    items_.clear();
    chunk.status = transport.Read(items_, room, chunk.lineErrors, error);
    chunk.items = items_.data();
    chunk.count = items_.size();
  } else if (stagedAt_ < staged_.size()) {
    // The driver is not read: what is there comes after the stage.
    chunk.bytes = staged_.data() + stagedAt_;
    chunk.count = std::min(room, staged_.size() - stagedAt_);
    stagedAt_ += chunk.count;
    return chunk;
  } else {
    const std::size_t want = room + kStage;
    chunk.status = transport.ReadPlain(want, chunk.bytes, chunk.count, chunk.lineErrors, error);
    if (chunk.count > room) {
      staged_.assign(chunk.bytes + room, chunk.bytes + chunk.count);
      stagedAt_ = 0;
      chunk.count = room;
      chunk.staged = true;
    }
  }
  // Bytes left on the stage are input still to come, as the driver's are.
  chunk.caughtUp = chunk.count == 0 || (!chunk.staged && transport.LastReadEmptiedDriver());
  return chunk;
}

std::size_t InputStaging::DriverCount(Transport& transport) const {
  if (!transport.PlainInput()) return transport.DriverInputCount();
  const std::size_t staged = staged_.size() - stagedAt_;
  return transport.LastReadEmptiedDriver() ? staged : staged + transport.DriverInputCount();
}

void InputStaging::Clear() {
  staged_.clear();
  stagedAt_ = 0;
}

}  // namespace comm::detail
