/*
 * Remembers which device a port name stood for when it was opened, and later finds the name to
 * open it under again. Opened must run first: ReturnedAs, given a notice, and PresentAs, asking
 * the system, both compare with what it stored. Where the identity is empty, the name alone
 * decides.
 */
#include "app/returning_device.h"

#include <algorithm>
#include <string_view>

#include "serial/port_list.h"

namespace app {
namespace {

class SystemDeviceLookup final : public DeviceLookup {
 public:
  serial::TDeviceIdentity Identify(const std::string& port) const override { return serial::IdentifyDevice(port); }
  std::vector<std::string> ListedPorts() const override { return serial::PresentSerialPorts(); }
};

std::string_view WithoutDevFolder(std::string_view name) {
  constexpr std::string_view kDev = "/dev/";
  if (name.substr(0, kDev.size()) == kDev) name.remove_prefix(kDev.size());
  return name;
}

}  // namespace

const DeviceLookup& SystemDevices() {
  static const SystemDeviceLookup devices;
  return devices;
}

bool SameDeviceName(const std::string& a, const std::string& b) { return WithoutDevFolder(a) == WithoutDevFolder(b); }

void ReturningDevice::Opened(const std::string& port) {
  port_ = port;
  identity_ = devices_->Identify(port);
  // Only a device without identity needs the list: it is recognised by name.
  recognisable_ = !identity_.Empty() || Listed(port);
}

std::string ReturningDevice::ReturnedAs(const serial::TDeviceNotice& notice) const {
  if (notice.action != serial::TDeviceNotice::Action::kAdded) return {};
  if (identity_.Empty()) return SameDeviceName(notice.port, port_) ? port_ : std::string();
  if (notice.identity != identity_) return {};
  // Opened as ttyUSB0 and back as ttyUSB1, the device gets the notice's name. Opened through a
  // /dev/serial/by-id path, it differs in name from the notice, but the path still identifies it
  // and is kept.
  if (SameDeviceName(notice.port, port_) || devices_->Identify(port_) == identity_) return port_;
  return notice.port;
}

std::string ReturningDevice::PresentAs() const {
  if (identity_.Empty()) return Listed(port_) ? port_ : std::string();
  if (devices_->Identify(port_) == identity_) return port_;
  // The old name no longer leads to the device, so it may be back under another one.
  for (const std::string& name : devices_->ListedPorts())
    if (devices_->Identify(name) == identity_) return name;
  return {};
}

bool ReturningDevice::Listed(const std::string& port) const {
  const std::vector<std::string> names = devices_->ListedPorts();
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return SameDeviceName(name, port); });
}

}  // namespace app
