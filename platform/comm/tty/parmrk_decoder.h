// Turns the kernel's PARMRK marking back into bytes and marks:
//   FF FF   -> the byte FF
//   FF 00 00 -> a break
//   FF 00 c -> c with a parity or framing error (reported as kParityError;
//              the transport tells the two apart from the driver's counters)
// A mark cut by the end of one read is held until the next read completes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/core/transport.h"

namespace comm::detail {

class ParmrkDecoder {
 public:
  // Appends at most `max` items decoded from what is held plus `data`; bytes
  // not decoded yet (an unfinished mark, or beyond `max`) stay held.
  void Decode(const std::uint8_t* data, std::size_t count, std::vector<InputItem>& out, std::size_t max);
  // Bytes held back for the next call.
  std::size_t HeldCount() const { return held_.size(); }
  void Clear() { held_.clear(); }

 private:
  std::vector<std::uint8_t> held_;
};

}  // namespace comm::detail
