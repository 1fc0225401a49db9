// The device a channel lost, recognised when it comes back: by its identity
// (a USB adapter's vendor, product, serial number and interface), or by its
// name where it has none (a virtual port). Read while the device is there:
// once it is pulled, nothing is left to read it from.
#pragma once

#include <string>
#include <vector>

#include "serial/device_watch.h"

namespace app {

// What a channel asks the system about its devices; tests give their own.
class DeviceLookup {
 public:
  virtual ~DeviceLookup() = default;
  // The identity of the device `port` names now; empty when it has none or
  // is not there.
  virtual serial::TDeviceIdentity Identify(const std::string& port) const = 0;
  // The names of the serial devices there now whose coming and going the
  // device watch reports: the kernel's serial devices and the virtual ports.
  virtual std::vector<std::string> ListedPorts() const = 0;
};

// The running system's devices.
const DeviceLookup& SystemDevices();

class ReturningDevice {
 public:
  explicit ReturningDevice(const DeviceLookup& devices = SystemDevices()) : devices_(&devices) {}
  void UseLookup(const DeviceLookup& devices) { devices_ = &devices; }

  // The port opened on `port`: notes what its device is.
  void Opened(const std::string& port);
  // Whether the device opened last can be recognised when it returns (a
  // pseudo-terminal never returns).
  bool Recognisable() const { return recognisable_; }
  // The name the device had when it opened.
  const std::string& Port() const { return port_; }

  // The name to open the device under when `notice` announces it back;
  // empty when the notice is about something else. The name opened last is
  // kept while it still names the device (a /dev/serial/by-id path).
  std::string ReturnedAs(const serial::TDeviceNotice& notice) const;
  // The name the device opens under if it is there now (it came back before
  // its loss was dealt with); empty if it is not there.
  std::string PresentAs() const;

 private:
  bool Listed(const std::string& port) const;

  const DeviceLookup* devices_;
  std::string port_;
  serial::TDeviceIdentity identity_;
  bool recognisable_ = false;
};

// Whether two port names name the same device node ("ttyUSB0" and
// "/dev/ttyUSB0" do).
bool SameDeviceName(const std::string& a, const std::string& b);

}  // namespace app
