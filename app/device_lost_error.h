// The loss of a channel's device as the channel reports it: the port
// component's error for a device that is not connected, with the system's
// own error number for the loss, and whether the channel opens the port
// again by itself when the device returns.
#pragma once

#include <cstdint>

#include "comm/comm.h"
#include "serial/com_error.h"

namespace app {

class EDeviceLost : public serial::EComPort {
 public:
  // `lossErrno` as the device layer gave it (EIO, ENODEV), or 0 if unknown.
  EDeviceLost(bool reopensOnReturn, int lossErrno)
      : EComPort(serial::ecReadFile, static_cast<std::int32_t>(comm::ERROR_DEVICE_NOT_CONNECTED), lossErrno),
        reopensOnReturn_(reopensOnReturn) {}
  bool ReopensOnReturn() const { return reopensOnReturn_; }

 private:
  bool reopensOnReturn_;
};

}  // namespace app
