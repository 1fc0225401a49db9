// Input on its way from a transport to the receive queue, one chunk at a
// time: plain bytes where the transport can mark nothing, decoded items
// otherwise. A plain read takes, in the same system call, up to a stage
// beyond the room it was asked for, so that a small queue (or a reader
// wanting a few bytes) does not cut the driver's input into more reads than
// it arrives in; those bytes wait here, counted as the driver's, and come
// before anything still in the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/core/transport.h"

namespace comm::detail {

struct InputChunk {
  IoStatus status = IoStatus::kOk;  // kHangUp or kError: the device is gone
  DWORD lineErrors = 0;             // counted by the driver, not marked in the data
  const std::uint8_t* bytes = nullptr;  // plain input, or else
  const InputItem* items = nullptr;     // items with their marks
  std::size_t count = 0;
  bool staged = false;    // the read left bytes on the stage: their arrival is due now
  bool caughtUp = false;  // nothing more is to come from the driver or the stage
};

class InputStaging {
 public:
  static constexpr std::size_t kStage = 4096;

  // At most `room` items; staged bytes first. A plain read takes up to
  // kStage bytes more and keeps them. Valid until the next call.
  InputChunk Next(Transport& transport, std::size_t room);
  // Input a full queue left outside it: the stage, and the driver's own
  // unless the last plain read came back short (the kernel's count waits
  // for its receive work).
  std::size_t DriverCount(Transport& transport) const;
  void Clear();

 private:
  std::vector<InputItem> items_;
  std::vector<std::uint8_t> staged_;
  std::size_t stagedAt_ = 0;
};

}  // namespace comm::detail
