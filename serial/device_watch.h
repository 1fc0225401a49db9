// Serial devices coming and going (a USB adapter plugged in or pulled, a
// virtual port unplugged or plugged back), delivered as a port's events are:
// on the UI thread, while the UI-thread queue is served
// (toolkit/serve_ui_queue.h). Nothing polls: an idle watch wakes nobody.
#pragma once

#include <functional>
#include <string>

#include "comm/device_watch.h"

namespace serial {

// A device's identity beyond its name (a USB adapter's vendor, product,
// serial number and interface), so that it is recognised when it returns
// under another name; empty for a device without one.
using TDeviceIdentity = comm::DeviceIdentity;
// One arrival or removal: the name the port opens it under and, for an
// arrival, its identity.
using TDeviceNotice = comm::DeviceNotice;

// The identity of the device `port` names now (read while it is there: once
// pulled, nothing is left to read it from); empty when it has none.
inline TDeviceIdentity IdentifyDevice(const std::string& port) { return comm::IdentifyDevice(port); }

class TDeviceWatch {
 public:
  using THandler = std::function<void(const TDeviceNotice&)>;

  // On the UI thread. `handler` runs there for each notice, in order; what it
  // raises goes to the exception display. Throws std::system_error when the
  // watch cannot be had (out of descriptors).
  explicit TDeviceWatch(THandler handler);
  ~TDeviceWatch();
  TDeviceWatch(const TDeviceWatch&) = delete;
  TDeviceWatch& operator=(const TDeviceWatch&) = delete;

 private:
  void NoticesArrived();

  comm::DeviceWatch watch_;
  THandler handler_;
};

}  // namespace serial
