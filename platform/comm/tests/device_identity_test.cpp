// Identities read from a fake sysfs tree laid out as the kernel lays it out:
// class/tty entries linking into devices/, each tty's "device" link pointing
// at its port (usb-serial), its interface (cdc-acm) or its platform device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "comm/comm.h"
#include "comm/watch/device_identity.h"
#include "toolkit/tests/temp_folder.h"

namespace comm::detail {
namespace {

namespace fs = std::filesystem;

class FakeTree {
 public:
  const fs::path& Root() const { return root_; }

  void File(const fs::path& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  // A relative link, as sysfs has them.
  void Link(const fs::path& at, const fs::path& target) {
    const fs::path where = root_ / at;
    fs::create_directories(where.parent_path());
    fs::create_directory_symlink(fs::relative(root_ / target, where.parent_path()), where);
  }
  // A tty in devices/ below `parent`, its class entry, and its device link.
  void Tty(const std::string& name, const fs::path& parent, const fs::path& device) {
    const fs::path classDevice = parent / "tty" / name;
    fs::create_directories(root_ / classDevice);
    File(classDevice / "dev", "188:0\n");
    if (!device.empty()) Link(classDevice / "device", device);
    Link(fs::path("class/tty") / name, classDevice);
  }

 private:
  toolkit::testing::TempFolder folder_;
  const fs::path root_ = folder_.path();
};

class SysfsIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path usb = "devices/pci0000:00/0000:00:14.0/usb1";
    t.File(usb / "idVendor", "1d6b\n");  // the root hub: above every adapter
    t.File(usb / "idProduct", "0002\n");
    // An FTDI adapter: usb-serial port below its interface.
    t.File(usb / "1-2/idVendor", "0403\n");
    t.File(usb / "1-2/idProduct", "6001\n");
    t.File(usb / "1-2/serial", "A50285BI\n");
    t.File(usb / "1-2/1-2:1.0/bInterfaceNumber", "00\n");
    t.Tty("ttyUSB0", usb / "1-2/1-2:1.0/ttyUSB0", usb / "1-2/1-2:1.0/ttyUSB0");
    // A CDC-ACM board without a serial number: the tty hangs off the interface.
    t.File(usb / "1-3/idVendor", "2341\n");
    t.File(usb / "1-3/idProduct", "0043\n");
    t.File(usb / "1-3/1-3:1.0/bInterfaceNumber", "00\n");
    t.Tty("ttyACM0", usb / "1-3/1-3:1.0", usb / "1-3/1-3:1.0");
    // The second port of a two-port adapter, behind a hub.
    t.File(usb / "1-4/1-4.1/idVendor", "0403\n");
    t.File(usb / "1-4/1-4.1/idProduct", "6010\n");
    t.File(usb / "1-4/1-4.1/serial", "FT2X\n");
    t.File(usb / "1-4/1-4.1/1-4.1:1.1/bInterfaceNumber", "01\n");
    t.Tty("ttyUSB1", usb / "1-4/1-4.1/1-4.1:1.1/ttyUSB1", usb / "1-4/1-4.1/1-4.1:1.1/ttyUSB1");
    // A board UART and a virtual terminal.
    t.File("devices/platform/serial8250/driver_override", "(null)\n");
    t.Tty("ttyS0", "devices/platform/serial8250", "devices/platform/serial8250");
    t.Tty("ptmx", "devices/virtual", "");
  }

  FakeTree t;
};

TEST_F(SysfsIdentity, FromTheTtyUpToItsUsbDevice) {
  const std::pair<const char*, DeviceIdentity> cases[] = {
      {"ttyUSB0", {"0403", "6001", "A50285BI", "00"}},
      {"ttyACM0", {"2341", "0043", "", "00"}},
      {"ttyUSB1", {"0403", "6010", "FT2X", "01"}},
      {"ttyS0", {}},
      {"ptmx", {}},
      {"ttyUSB7", {}},
      {"..", {}},
      {"../class/tty/ttyUSB0", {}},
      {"", {}},
  };
  for (const auto& [tty, identity] : cases) EXPECT_EQ(IdentifyTty(tty, t.Root()), identity) << tty;
}

// A walk never leaves the tree it started in, even where the device link
// points out of it.
TEST_F(SysfsIdentity, StaysInsideTheSysfsRoot) {
  FakeTree outside;
  outside.File("usbdev/idVendor", "dead\n");
  outside.File("usbdev/idProduct", "beef\n");
  fs::create_directories(outside.Root() / "usbdev/port");
  fs::create_directories(t.Root() / "devices/virtual/tty/ttyX");
  fs::create_directory_symlink(outside.Root() / "usbdev/port", t.Root() / "devices/virtual/tty/ttyX/device");
  fs::create_directory_symlink(t.Root() / "devices/virtual/tty/ttyX", t.Root() / "class/tty/ttyX");
  EXPECT_TRUE(IdentifyTty("ttyX", t.Root()).Empty());
}

TEST(TtyNameOf, ResolvesNodesAndLinksDirectlyInDev) {
  FakeTree dev;
  dev.File("ttyUSB0", "");
  dev.File("pts/3", "");
  dev.Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
  const std::string root = dev.Root();
  const std::pair<std::string, std::string> cases[] = {
      {"ttyUSB0", "ttyUSB0"},
      {std::string(kDevicePrefix) + "ttyACM0", "ttyACM0"},
      {root + "/ttyUSB0", "ttyUSB0"},
      {root + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0"},
      {root + "/pts/3", ""},
      {root + "/missing", ""},
      {"..", ""},
  };
  for (const auto& [port, tty] : cases) EXPECT_EQ(TtyNameOf(port, root), tty) << port;
}

TEST(IdentifyDevice, PseudoTerminalsAndUnknownNamesHaveNone) {
  EXPECT_TRUE(IdentifyDevice("/dev/ptmx").Empty());
  EXPECT_TRUE(IdentifyDevice("COM1").Empty());
  EXPECT_TRUE(IdentifyDevice("").Empty());
}

}  // namespace
}  // namespace comm::detail
