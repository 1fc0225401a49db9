// Serial devices coming and going: the kernel's tty devices (a USB adapter
// plugged in or pulled) and the virtual ports' unplug and plug-back, through
// one descriptor that an event loop watches. Nothing polls: an idle watch
// wakes nobody.
#pragma once

#include <string>
#include <vector>

namespace comm {

// What a device is beyond its name, so that it is recognised when it returns
// under another one: a USB adapter's vendor, product, serial number and
// interface, as /dev/serial/by-id names it. Empty for a device with no such
// identity (a UART on the board, a pseudo-terminal).
struct DeviceIdentity {
  std::string vendor;     // "0403"
  std::string product;    // "6001"
  std::string serial;     // empty for adapters that carry none
  std::string interface;  // "00"; tells the ports of a multi-port adapter apart
  bool Empty() const { return vendor.empty() && product.empty(); }
  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// The identity of the device that `port` (as CreateFile takes it: "ttyUSB0",
// "/dev/ttyUSB0", a /dev/serial/by-id path, "VCOM1") names now; empty when it
// has none or is not there. Read while the device is present: once pulled,
// nothing is left to read it from.
DeviceIdentity IdentifyDevice(const std::string& port);

struct DeviceNotice {
  enum class Action { kAdded, kRemoved };
  Action action = Action::kAdded;
  std::string port;         // as CreateFile takes it ("ttyUSB0", "VCOM1")
  DeviceIdentity identity;  // of an added device; may be empty for a removed one
};

// Arrivals and removals, for the thread that owns the watch (the UI thread).
// Where the kernel's notifications cannot be had (no netlink in a container),
// it still reports the virtual ports.
class DeviceWatch {
 public:
  // Throws std::system_error when even its descriptor cannot be made.
  DeviceWatch();
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // Readable while notices wait; watch it for POLLIN.
  int Fd() const;
  // What came since the last call, in order; never blocks.
  std::vector<DeviceNotice> TakeNotices();

 private:
  struct State;
  State* state_;
};

}  // namespace comm
