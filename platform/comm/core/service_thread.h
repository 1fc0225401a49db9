// The layer's service thread: the pumper of every open device that no thread
// has attached (the device API used directly, or a port without an event
// thread). It polls a device only while the device has work pending or a
// deadline, and otherwise sleeps without a time-out: an idle port costs it no
// wake-up. Started with the first device, it lives as long as the process.
#pragma once

#include "comm/core/pump.h"

namespace comm::detail {

class ServiceThread {
 public:
  static ServiceThread& Instance();

  // The devices it pumps: a device's list while no thread has attached it.
  PumpList& Devices() { return *devices_; }

 private:
  ServiceThread();

  PumpList* devices_ = nullptr;
};

}  // namespace comm::detail
