// The layer's service thread: the pumper of every open device that no thread
// has attached (the device API used directly, or a port without an event
// thread). It polls a device only while the device has work pending or a
// deadline, and otherwise sleeps without a time-out: an idle port costs it no
// wake-up. Started with the first device, it lives as long as the process.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "pump.h"

namespace comm::detail {

class ServiceThread {
 public:
  static ServiceThread& Instance();

  // The descriptor that wakes the service thread: the device's pumper while
  // no thread has attached it.
  int WakeFd() const { return wakeFd_; }
  void Add(std::weak_ptr<Pumpable> device);

 private:
  ServiceThread();
  void Run(int wakeFd);
  // The open devices; closed ones dropped.
  std::vector<std::shared_ptr<Pumpable>> Devices();

  int wakeFd_ = -1;
  std::mutex mutex_;
  std::vector<std::weak_ptr<Pumpable>> devices_;
};

}  // namespace comm::detail
