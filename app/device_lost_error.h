// The loss of a channel's device as the channel reports it: the port
// component's error for a device that is not connected, with the system's
// own error number for the loss, and whether the channel opens the port
// again by itself: when the device returns, or by connecting again to a
// network port's server.
#pragma once

#include <cstdint>

#include "serial/com_error.h"

namespace app {

class EDeviceLost : public serial::EComPort {
 public:
  enum class Reopen : std::uint8_t { kNever, kOnReturn, kByReconnecting };

  // `lossErrno` as the port gave it (LossErrno) (EIO, ENODEV, ECONNRESET), or 0
  // if unknown.
  EDeviceLost(Reopen reopen, int lossErrno)
      : EComPort(serial::ecReadFile, serial::seDeviceNotConnected, lossErrno),
        reopen_(reopen) {}
  Reopen HowReopened() const { return reopen_; }

 private:
  Reopen reopen_;
};

}  // namespace app
