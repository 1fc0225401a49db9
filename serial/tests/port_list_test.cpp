/*
 * Checks how serial port names are sorted, listed and told apart from network addresses, using a
 * made-up sysfs tree in a temporary folder. AddTty fills the tree, and its root is passed to the
 * listing calls so that they read it instead of the machine's own devices. The names from
 * comm::virt::PortNames() join whatever the tree yields, so the expected lists ask for them at run
 * time. An unreadable tree separates the two calls: ListSerialPorts raises, while
 * PresentSerialPorts falls back to the virtual ports.
 */
#include "serial/port_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "comm/virtual_ports.h"
#include "serial/com_error.h"
#include "toolkit/tests/temp_folder.h"

namespace serial {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void AddTty(const std::string& sysfs, const std::string& name, const char* uartType = nullptr) {
  const std::string node = sysfs + "/devices/platform/dev/tty/" + name;
  fs::create_directories(node);
  // Both links are relative, so each resolves from the folder that holds it: this one climbs from
  // the node through "tty" to "dev", and the class link climbs two levels to the sysfs root.
  fs::create_directory_symlink("../..", node + "/device");
  if (uartType != nullptr) std::ofstream(node + "/type") << uartType << "\n";
  fs::create_directories(sysfs + "/class/tty");
  fs::create_directory_symlink("../../devices/platform/dev/tty/" + name, sysfs + "/class/tty/" + name);
}

TEST(SortPortNames, PlainTextOrderWithLetterCaseIgnored) {
  const struct {
    std::vector<std::string> names, sorted;
  } cases[] = {
      {{"COM2", "COM10", "com1"}, {"com1", "COM10", "COM2"}},
      {{"COM11", "COM2", "COM1", "COM10"}, {"COM1", "COM10", "COM11", "COM2"}},
      {{"COM3", "com3", "COM3", "Com3"}, {"COM3", "com3", "COM3", "Com3"}},  // equal names keep their order
      {{"b", "_", "A"}, {"A", "b", "_"}},  // letters fold to capitals, which sort before "_"
      {{}, {}},
  };
  // Copied by value because the table is const and SortPortNames sorts in place.
  for (auto c : cases) {
    SortPortNames(c.names);
    EXPECT_EQ(c.names, c.sorted);
  }
}

TEST(ListSerialPorts, KernelDevicesAndVirtualPortsSorted) {
  toolkit::testing::TempFolder sysfs;
  AddTty(sysfs.path(), "ttyUSB2");
  AddTty(sysfs.path(), "ttyS0", "4");
  AddTty(sysfs.path(), "ttyS1", "0");  // phantom
  AddTty(sysfs.path(), "ttyUSB10");
  AddTty(sysfs.path(), "ttyACM0");

  // The old entry must be gone afterwards: a listing replaces the target and does not append to
  // it.
  std::vector<std::string> target = {"stale"};
  ListSerialPorts(target, sysfs.path());

  // ttyS1 is missing here because its type file reads 0, while ttyS0 with type 4 stays.
  std::vector<std::string> expected = {"ttyUSB2", "ttyS0", "ttyUSB10", "ttyACM0"};
  for (const auto& name : comm::virt::PortNames()) expected.push_back(name);
  EXPECT_THAT(target, UnorderedElementsAreArray(expected));
  EXPECT_TRUE(std::is_sorted(target.begin(), target.end(),
                             [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); }));
  // The four kernel names must stand side by side, in text order: "ttyUSB10" comes before
  // "ttyUSB2" because '1' sorts before '2'.
  const auto first = std::find(target.begin(), target.end(), "ttyACM0");
  ASSERT_NE(first, target.end());
  EXPECT_THAT(std::vector<std::string>(first, first + 4), ElementsAre("ttyACM0", "ttyS0", "ttyUSB10", "ttyUSB2"));
}

TEST(ListSerialPorts, NoKernelDeviceGivesTheVirtualPortsOnly) {
  toolkit::testing::TempFolder sysfs;
  fs::create_directories(sysfs / "class/tty");
  std::vector<std::string> target = {"stale"};
  ListSerialPorts(target, sysfs.path());
  std::vector<std::string> expected = comm::virt::PortNames();
  EXPECT_THAT(target, UnorderedElementsAreArray(expected));
}

TEST(ListSerialPorts, AnUnreadableSourceRaisesAndLeavesTheTarget) {
  toolkit::testing::TempFolder dir;
  fs::create_directories(dir / "notdir/class");
  // A plain file stands where the folder should be, which must give a different system error from
  // a root that does not exist.
  std::ofstream(dir / "notdir/class/tty") << "x";
  const struct {
    std::string root;
    std::int32_t systemError;
  } cases[] = {{dir / "missing", comm::ERROR_FILE_NOT_FOUND}, {dir / "notdir", comm::ERROR_PATH_NOT_FOUND}};
  for (const auto& c : cases) {
    std::vector<std::string> target = {"keep", "these"};
    try {
      ListSerialPorts(target, c.root);
      ADD_FAILURE() << c.root;
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), ecRegistry);
      EXPECT_EQ(e.SystemError(), c.systemError);
      EXPECT_EQ(std::string(e.what()), "Registry error (win error code: " + std::to_string(c.systemError) + ")");
    }
    EXPECT_THAT(target, ElementsAre("keep", "these"));
  }
}

TEST(PresentSerialPorts, TheListedNamesOrTheVirtualPortsWhereTheKernelsCannotBeRead) {
  toolkit::testing::TempFolder sysfs;
  AddTty(sysfs.path(), "ttyUSB0");
  std::vector<std::string> listed;
  ListSerialPorts(listed, sysfs.path());
  EXPECT_EQ(PresentSerialPorts(sysfs.path()), listed);

  std::vector<std::string> virtualOnly = comm::virt::PortNames();
  // The comparison below depends on order, so the virtual names are sorted the same way first.
  SortPortNames(virtualOnly);
  EXPECT_EQ(PresentSerialPorts(sysfs / "missing"), virtualOnly);
}

TEST(NamesNetworkPort, TheNetworkSchemesOnly) {
  const struct {
    const char* name;
    bool network;
  } cases[] = {{"rfc2217://localhost:2217", true}, {"socket://127.0.0.1:4000", true},
               {"ttyUSB0", false},                 {"/dev/ttyUSB0", false},
               {"VCOM1", false},                   {"COM1", false}};
  for (const auto& c : cases) EXPECT_EQ(NamesNetworkPort(c.name), c.network) << c.name;
}

}  // namespace
}  // namespace serial
