/*
 * Checks ScanSerialDevices against throwaway sysfs trees, then against the running machine's own.
 * The first test fills a tree through AddTty and expects just the names with real hardware behind
 * them; the second expects an unreadable class/tty to surface as a std::system_error carrying the
 * errno.
 */
#include "comm/port_scan.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "toolkit/tests/temp_folder.h"

namespace comm {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// A small sysfs look-alike: class entries are links into devices/, as the
// kernel lays them out.
class FakeSysfs {
 public:
  explicit FakeSysfs(const std::string& root) : root_(root) { fs::create_directories(root_ + "/class/tty"); }

  // A tty at devices/<devicePath>/tty/<name>; a device link when `withDevice`.
  void AddTty(const std::string& name, const std::string& devicePath, bool withDevice, const char* uartType = nullptr) {
    const std::string node = root_ + "/devices/" + devicePath + "/tty/" + name;
    fs::create_directories(node);
    // The target resolves from the link's own directory, so two levels up from tty/<name> is
    // devices/<devicePath>.
    if (withDevice) fs::create_directory_symlink("../..", node + "/device");
    // With a null uartType no type file exists, which is how ttyS2 differs from ttyS1's "0".
    if (uartType != nullptr) std::ofstream(node + "/type") << uartType << "\n";
    fs::create_directory_symlink("../../devices/" + devicePath + "/tty/" + name, root_ + "/class/tty/" + name);
  }

 private:
  std::string root_;
};

TEST(PortScan, ListsDevicesWithHardwareOnly) {
  toolkit::testing::TempFolder dir;
  FakeSysfs sysfs(dir.path());
  sysfs.AddTty("ttyS0", "pnp0/00:00", true, "4");
  sysfs.AddTty("ttyS1", "platform/serial8250", true, "0");  // phantom UART
  sysfs.AddTty("ttyS2", "platform/serial8250", true);       // type unreadable
  sysfs.AddTty("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0", true);
  sysfs.AddTty("ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0", true);
  sysfs.AddTty("tty0", "virtual/tty", false);
  // Has a device link yet must be left out, so the link alone does not qualify a tty.
  sysfs.AddTty("ttyprintk", "virtual/tty", true);
  sysfs.AddTty("ttyGS0", "platform/gadget", false);  // no device behind it
  EXPECT_THAT(ScanSerialDevices(dir.path()), UnorderedElementsAre("ttyS0", "ttyUSB0", "ttyACM0"));
}

TEST(PortScan, AnUnreadableSourceRaisesItsErrno) {
  toolkit::testing::TempFolder dir;
  fs::create_directories(dir / "notdir/class");
  std::ofstream(dir / "notdir/class/tty") << "x";
  // Under "missing" nothing exists, giving ENOENT; under "notdir" class/tty is a regular file, so
  // listing it gives ENOTDIR.
  const struct {
    std::string root;
    int errnoValue;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "notdir", ENOTDIR}};
  for (const auto& c : cases) {
    try {
      ScanSerialDevices(c.root);
      ADD_FAILURE() << c.root;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.errnoValue) << c.root;
    }
  }
}

TEST(PortScan, TheMachinesOwnSysfsListsNoVirtualTerminal) {
  // Holds on any machine: with no serial ports the loop body never runs and the test passes.
  for (const std::string& name : ScanSerialDevices()) {
    EXPECT_EQ(name.rfind("tty", 0), 0u) << name;
    EXPECT_NE(name, "tty0");
    EXPECT_NE(name, "console");
  }
}

}  // namespace
}  // namespace comm
