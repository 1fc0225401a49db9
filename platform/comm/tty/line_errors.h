// Line errors from the driver's counters (TIOCGICOUNT). The data marks where
// an error was (PARMRK) but not whether it was framing or parity; the counters
// tell those apart, and carry what is never marked (overruns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/comm.h"
#include "comm/core/transport.h"

namespace comm::detail {

struct LineCounts {
  std::uint32_t frame = 0;
  std::uint32_t parity = 0;
  std::uint32_t overrun = 0;
  std::uint32_t bufferOverrun = 0;
};

class LineErrorAccount {
 public:
  // Takes `now` as the new base and forgets errors not matched to marks yet.
  void Reset(const LineCounts& now);

  // Called after a read with the counters read after it. Relabels error marks
  // among items[first..] as framing where only framing errors were counted,
  // and returns the CE_* bits the data does not carry. `marked` says whether
  // the driver marks framing and parity errors in the data (INPCK).
  DWORD Account(const LineCounts& now, bool marked, std::vector<InputItem>& items, std::size_t first);

 private:
  LineCounts base_;
  // Errors counted before their marks were read (the counters move first).
  std::uint32_t owedFrame_ = 0;
  std::uint32_t owedParity_ = 0;
};

}  // namespace comm::detail
