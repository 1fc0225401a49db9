// The uevent parser against recorded messages of both wire formats, and
// against every way they can arrive broken.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "comm/watch/uevent_message.h"

namespace comm::detail {
namespace {

using namespace std::string_literals;
using Action = DeviceNotice::Action;

// The tty's path lies below this usb-serial port's, and both end in ttyUSB0. A message for the
// port itself must still make no notice, so the subsystem has to decide, not the last part of the
// path.
const std::string kUsbPort = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0";
const std::string kUsbTty = kUsbPort + "/tty/ttyUSB0";
const std::string kAcmTty = "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/tty/ttyACM0";

// A message as the kernel sends it: the header, then the pairs.
std::string Kernel(const std::string& action, const std::string& devpath, const std::string& pairs) {
  // The s suffix keeps the NUL at the front of these literals; as plain C strings they would end
  // there and add nothing. The header "add@/devices/..." gets its NUL from the start of
  // "\0ACTION=". `pairs` must bring its own last NUL, which LastPairCutOff leaves out on purpose.
  return action + "@" + devpath + "\0ACTION="s + action + "\0DEVPATH="s + devpath + "\0"s + pairs;
}

// A message as udev re-broadcasts it: its header, then the pairs.
std::string Udev(const std::string& pairs, std::uint32_t offset = 40, std::optional<std::uint32_t> length = {},
                 std::uint32_t magic = 0xfeedcafe) {
  std::string header(40, '\0');
  std::memcpy(header.data(), "libudev\0", 8);
  // These 16 bytes fill offsets 8 to 23, right after the 8-byte prefix; the rest of the 40-byte
  // header stays zero. Only the magic is in network byte order. By default the pairs start at 40,
  // just behind the header, and the length is their true size; a test passes other values to break
  // one field at a time.
  const std::uint32_t words[] = {htonl(magic), 40, offset, length.value_or(static_cast<std::uint32_t>(pairs.size()))};
  std::memcpy(header.data() + 8, words, sizeof words);
  return header + pairs;
}

// The closing s covers all the adjacent literals after kUsbTty, so their embedded NULs survive.
// DEVNAME is a full /dev path here and a bare name in the kernel's messages, yet both must give
// port ttyUSB0. The expected serial is ID_SERIAL_SHORT, not the longer ID_SERIAL.
const std::string kUdevUsbAdd =
    "ACTION=add\0DEVPATH="s + kUsbTty +
    "\0SUBSYSTEM=tty\0DEVNAME=/dev/ttyUSB0\0SEQNUM=5021\0USEC_INITIALIZED=88371\0ID_BUS=usb\0"
    "ID_VENDOR_ID=0403\0ID_MODEL_ID=6001\0ID_SERIAL=FTDI_FT232R_USB_UART_A50285BI\0"
    "ID_SERIAL_SHORT=A50285BI\0ID_USB_INTERFACE_NUM=00\0ID_USB_DRIVER=ftdi_sio\0MAJOR=188\0MINOR=0\0"s;

struct Case {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  // Empty when the bytes must make no notice, whether the parser refuses them or they parse but
  // are of no interest.
  std::optional<DeviceNotice> notice;
};

// The identity stays empty for kernel messages, and the test compares it too, so a kernel message
// must not yield one.
DeviceNotice Notice(Action action, const std::string& port, DeviceIdentity identity = {}) {
  return {action, port, std::move(identity)};
}

class RecordedMessages : public ::testing::TestWithParam<Case> {};

// Parsed from a buffer of exactly its size, so that a read past it shows.
std::optional<DeviceNotice> NoticeFrom(const std::string& bytes) {
  // A std::string keeps a NUL behind its last byte, which would hide a read one past the end; this
  // heap block has nothing there, so a memory checker can catch it.
  auto copy = std::make_unique<char[]>(bytes.size());
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  const auto message = ParseUevent(std::string_view(copy.get(), bytes.size()));
  return message ? TtyNoticeOf(*message) : std::nullopt;
}

TEST_P(RecordedMessages, MakeTheirNotice) {
  const Case& c = GetParam();
  const auto notice = NoticeFrom(c.bytes);
  // Stops the test when only one side has a notice. After the next line both exist, so the
  // comparisons may dereference them.
  ASSERT_EQ(notice.has_value(), c.notice.has_value());
  if (!notice) return;
  EXPECT_EQ(notice->action, c.notice->action);
  EXPECT_EQ(notice->port, c.notice->port);
  EXPECT_EQ(notice->identity, c.notice->identity);
}

// However a message is cut short, the parser stays inside what it got and
// never makes a notice for another port.
TEST_P(RecordedMessages, CutShortAnywhereStayInside) {
  const Case& c = GetParam();
  // Runs from the empty message to one byte short of the whole, which the test above covers.
  for (std::size_t n = 0; n < c.bytes.size(); ++n) {
    const auto notice = NoticeFrom(c.bytes.substr(0, n));
    // Losing the notice is allowed, but a changed port is not: "DEVNAME=ttyUSB" cut from ttyUSB0
    // must not report ttyUSB. Where the whole message makes no notice, only the reads are put to
    // the test.
    if (notice && c.notice) {
      EXPECT_EQ(notice->port, c.notice->port) << "cut at " << n;
    }
  }
}

// Two udev cases aim at 32-bit sums of offset and length: 0xfffffff0 + 32 wraps to 16 and 40 +
// 0xffffffff to 39, both of which would pass a plain check against the message's end.
// PairsWithoutEquals expects junk, an empty key and an empty entry to be skipped while later pairs
// still count. In LastPairCutOff the unterminated SUBSYSTEM=tty must not count, which leaves no
// subsystem.
INSTANTIATE_TEST_SUITE_P(
    Uevents, RecordedMessages,
    ::testing::Values(
        Case{"KernelUsbTtyAdd", Kernel("add", kUsbTty, "SUBSYSTEM=tty\0MAJOR=188\0MINOR=0\0DEVNAME=ttyUSB0\0SEQNUM=5021\0"s),
             Notice(Action::kAdded, "ttyUSB0")},
        Case{"KernelUsbTtyRemove",
             Kernel("remove", kUsbTty, "SUBSYSTEM=tty\0MAJOR=188\0MINOR=0\0DEVNAME=ttyUSB0\0SEQNUM=5030\0"s),
             Notice(Action::kRemoved, "ttyUSB0")},
        Case{"KernelAcmAdd", Kernel("add", kAcmTty, "SUBSYSTEM=tty\0MAJOR=166\0MINOR=0\0DEVNAME=ttyACM0\0SEQNUM=77\0"s),
             Notice(Action::kAdded, "ttyACM0")},
        Case{"KernelBoardUartAdd",
             Kernel("add", "/devices/platform/serial8250/tty/ttyS4",
                    "SUBSYSTEM=tty\0MAJOR=4\0MINOR=68\0DEVNAME=ttyS4\0SEQNUM=12\0"s),
             Notice(Action::kAdded, "ttyS4")},
        Case{"KernelTtyWithoutDevname", Kernel("add", "/devices/virtual/tty/rfcomm0", "SUBSYSTEM=tty\0SEQNUM=13\0"s),
             Notice(Action::kAdded, "rfcomm0")},
        Case{"KernelUsbSerialPortIgnored",
             Kernel("add", kUsbPort, "SUBSYSTEM=usb-serial\0SEQNUM=5020\0"s), std::nullopt},
        Case{"KernelBindIgnored",
             Kernel("bind", kUsbPort, "SUBSYSTEM=usb-serial\0DRIVER=ftdi_sio\0SEQNUM=5022\0"s), std::nullopt},
        Case{"KernelTtyChangeIgnored",
             Kernel("change", "/devices/virtual/tty/tty0", "SUBSYSTEM=tty\0DEVNAME=tty0\0SEQNUM=900\0"s), std::nullopt},
        Case{"KernelUsbInterfaceIgnored",
             Kernel("add", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0",
                    "SUBSYSTEM=usb\0DEVTYPE=usb_interface\0PRODUCT=403/6001/600\0INTERFACE=255/255/255\0SEQNUM=5019\0"s),
             std::nullopt},
        Case{"KernelInputDeviceIgnored",
             Kernel("add", "/devices/platform/i8042/serio0/input/input5/event3",
                    "SUBSYSTEM=input\0DEVNAME=input/event3\0SEQNUM=40\0"s),
             std::nullopt},
        Case{"UdevUsbTtyAdd", Udev(kUdevUsbAdd),
             Notice(Action::kAdded, "ttyUSB0", {"0403", "6001", "A50285BI", "00"})},
        Case{"UdevAcmRemoveWithoutSerial",
             Udev("ACTION=remove\0DEVPATH="s + kAcmTty +
                  "\0SUBSYSTEM=tty\0DEVNAME=/dev/ttyACM0\0ID_VENDOR_ID=2341\0ID_MODEL_ID=0043\0"
                  "ID_USB_INTERFACE_NUM=00\0SEQNUM=78\0"s),
             Notice(Action::kRemoved, "ttyACM0", {"2341", "0043", "", "00"})},
        Case{"UdevBoardUartAdd",
             Udev("ACTION=add\0DEVPATH=/devices/pnp0/00:04/tty/ttyS0\0SUBSYSTEM=tty\0DEVNAME=/dev/ttyS0\0SEQNUM=3\0"s),
             Notice(Action::kAdded, "ttyS0")},
        Case{"UdevUsbBindIgnored",
             Udev("ACTION=bind\0DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2\0SUBSYSTEM=usb\0"
                  "DEVNAME=/dev/bus/usb/001/004\0DRIVER=usb\0SEQNUM=5023\0"s),
             std::nullopt},
        Case{"UdevPropertiesPastTheEnd", Udev(kUdevUsbAdd, 40, static_cast<std::uint32_t>(kUdevUsbAdd.size() + 1)),
             std::nullopt},
        Case{"UdevPropertiesInsideTheHeader", Udev(kUdevUsbAdd, 8), std::nullopt},
        Case{"UdevOffsetPastTheEnd", Udev(kUdevUsbAdd, 0xfffffff0u, 32), std::nullopt},
        Case{"UdevLengthWrapsAround", Udev(kUdevUsbAdd, 40, 0xffffffffu), std::nullopt},
        Case{"UdevBadMagic", Udev(kUdevUsbAdd, 40, {}, 0xcafefeed), std::nullopt},
        Case{"UdevHeaderOnly", Udev(""), std::nullopt},
        Case{"Empty", "", std::nullopt},
        Case{"NoTerminator", "add@/devices/virtual/tty/tty9", std::nullopt},
        Case{"NoAt", "add/devices/virtual/tty/tty9\0SUBSYSTEM=tty\0DEVNAME=tty9\0"s, std::nullopt},
        Case{"NoAction", "@/devices/virtual/tty/tty9\0SUBSYSTEM=tty\0DEVNAME=tty9\0"s, std::nullopt},
        Case{"ActionDisagreesWithHeader", "remove@/devices/x/tty/tty9\0ACTION=add\0SUBSYSTEM=tty\0DEVNAME=tty9\0"s,
             std::nullopt},
        Case{"NoSubsystem", Kernel("add", kUsbTty, "DEVNAME=ttyUSB0\0"s), std::nullopt},
        Case{"LastPairCutOff", Kernel("add", kUsbTty, "DEVNAME=ttyUSB0\0SUBSYSTEM=tty"s), std::nullopt},
        Case{"PairsWithoutEquals", Kernel("add", kUsbTty, "junk\0=x\0SUBSYSTEM=tty\0\0DEVNAME=ttyUSB0\0"s),
             Notice(Action::kAdded, "ttyUSB0")},
        Case{"NodeOutsideDev", Kernel("add", kUsbTty, "SUBSYSTEM=tty\0DEVNAME=../etc/passwd\0"s), std::nullopt},
        Case{"UdevNodeOutsideDev",
             Udev("ACTION=add\0DEVPATH=/devices/x\0SUBSYSTEM=tty\0DEVNAME=/dev/../root/x\0"s), std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(PortNameOfNode, NamesAsCreateFileTakesThem) {
  // A node directly in /dev gives its bare name, and a deeper one its full path, so the relative
  // "tts/0" becomes "/dev/tts/0". An empty result means refusal: nothing left after /dev/, an
  // empty, "." or ".." component, a path outside /dev, or a backslash.
  const std::pair<const char*, const char*> cases[] = {
      {"ttyUSB0", "ttyUSB0"},       {"/dev/ttyACM1", "ttyACM1"}, {"/dev/serial/ttyX", "/dev/serial/ttyX"},
      {"tts/0", "/dev/tts/0"},      {"", ""},                    {"/dev/", ""},
      {"..", ""},                   {"/dev/../etc/shadow", ""},  {"a//b", ""},
      {"a/./b", ""},                {"a/", ""},                  {"/etc/passwd", ""},
      {"tty\\1", ""},
  };
  for (const auto& [node, port] : cases) EXPECT_EQ(PortNameOfNode(node), port) << node;
}

}  // namespace
}  // namespace comm::detail
