// The event notice on a pseudo-terminal and a virtual port: what makes it
// readable while no wait is pending (input, events raised meanwhile), and
// what keeps it quiet (a pending wait, a full queue, a device already
// reported gone).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "comm/comm.h"
#include "comm/comm_extensions.h"
#include "pty_pair.h"
#include "readable.h"
#include "new_virtual_pair.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::kAllEvents;
using testing_support::kDeadlineMs;
using testing_support::Op;
using testing::Readable;

class EventNoticeTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    device = CreateFile(kDevicePrefix + pty.slavePath());
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetupComm(device, 16, 16));
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(device, &t));
    ASSERT_TRUE(SetCommMask(device, kAllEvents));
    ASSERT_TRUE(OpenCommEventNotice(device, &notice)) << GetLastError();
  }
  void TearDown() override {
    if (notice >= 0) close(notice);
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
  }
  DWORD Take() {
    DWORD mask = 0;
    EXPECT_TRUE(TakeCommNotice(device, &mask)) << GetLastError();
    return mask;
  }
  std::string ReadAll() {
    char buf[64];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(device, buf, sizeof buf, &n, nullptr));
    return std::string(buf, n);
  }

  testing::PtyPair pty;
  int notice = -1;
  HANDLE device = INVALID_HANDLE_VALUE;
};

TEST_F(EventNoticeTest, InputAndEventsRaisedMeanwhileMakeItReadableUntilTaken) {
  EXPECT_FALSE(Readable(notice, 0));
  ASSERT_EQ(write(pty.master(), "abc", 3), 3);
  ASSERT_TRUE(Readable(notice, kDeadlineMs)) << "input in the driver";
  EXPECT_EQ(Take() & EV_RXCHAR, EV_RXCHAR);
  EXPECT_FALSE(Readable(notice, 0));
  EXPECT_EQ(ReadAll(), "abc");

  // A write's transmit-empty, raised by whoever moves the device.
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(device, "x", 1, &n, nullptr));
  ASSERT_TRUE(Readable(notice, kDeadlineMs)) << "transmit-empty";
  DWORD mask = 0;
  ASSERT_TRUE(TakeCommEvents(device, &mask));
  EXPECT_EQ(mask & EV_TXEMPTY, EV_TXEMPTY);
  EXPECT_FALSE(Readable(notice, 0));
}

// Held while its owner delivers: what is raised meanwhile waits for the
// owner's own take, or turns the notice readable at the release.
TEST_F(EventNoticeTest, AHeldNoticeIsToldAtTheReleaseOfWhatIsStillUntaken) {
  DWORD n = 0, mask = 0;
  ASSERT_TRUE(HoldCommNotice(device, true));
  ASSERT_TRUE(WriteFile(device, "x", 1, &n, nullptr));
  EXPECT_FALSE(Readable(notice, 50));
  ASSERT_TRUE(TakeCommEvents(device, &mask));
  EXPECT_EQ(mask & EV_TXEMPTY, EV_TXEMPTY);
  ASSERT_TRUE(HoldCommNotice(device, false));
  EXPECT_FALSE(Readable(notice, 0)) << "nothing left untaken";

  ASSERT_TRUE(HoldCommNotice(device, true));
  ASSERT_TRUE(WriteFile(device, "y", 1, &n, nullptr));
  ASSERT_TRUE(HoldCommNotice(device, false));
  ASSERT_TRUE(Readable(notice, kDeadlineMs)) << "the transmit-empty left untaken";
  EXPECT_EQ(Take() & EV_TXEMPTY, EV_TXEMPTY);
}

TEST_F(EventNoticeTest, APendingWaitTakesWhatComesAndTheNoticeStaysQuiet) {
  DWORD mask = 0, n = 0;
  Op wait;
  ASSERT_FALSE(WaitCommEvent(device, &mask, &wait.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_EQ(write(pty.master(), "a", 1), 1);
  ASSERT_TRUE(wait.Finish(device, n));
  EXPECT_EQ(mask & EV_RXCHAR, EV_RXCHAR);
  EXPECT_FALSE(Readable(notice, 50));
  EXPECT_EQ(ReadAll(), "a");
}

// A full queue leaves input in the driver (beyond what one read stages): the
// notice must not stay readable for it (its owner would spin), until reading
// makes room.
TEST_F(EventNoticeTest, AFullQueueQuietsItUntilReadingMakesRoom) {
  std::string sent;
  for (int i = 0; sent.size() < 8000; ++i) sent += std::to_string(i) + ',';
  ASSERT_TRUE(pty.WriteMaster({sent.begin(), sent.end()}));
  ASSERT_TRUE(Readable(notice, kDeadlineMs));
  EXPECT_EQ(Take() & EV_RXCHAR, EV_RXCHAR);
  EXPECT_FALSE(Readable(notice, 50)) << "the queue is full";
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (got.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
    if (Readable(notice, 0)) Take();
    got += ReadAll();
  }
  EXPECT_EQ(got, sent);
}

TEST_F(EventNoticeTest, AVanishedDeviceIsNoticedOnceThenQuiet) {
  pty.CloseMaster();
  ASSERT_TRUE(Readable(notice, kDeadlineMs));
  EXPECT_EQ(Take() & EV_ERR, EV_ERR);
  EXPECT_FALSE(Readable(notice, 50));
}

// A virtual port has no descriptor: its notice is the eventfd half alone.
// Idle it stays quiet; what the far end sends, its pumper takes in, and the
// arrival that raises turns the notice readable until taken.
TEST(EventNoticeVirtualTest, ADeviceWithoutADescriptorIsToldThroughItsPumper) {
  const auto [nearName, farName] = testing::NewVirtualPair("NOTICE");
  HANDLE a = CreateFile(kDevicePrefix + nearName);
  HANDLE b = CreateFile(kDevicePrefix + farName);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(a, kAllEvents));
  int fd = -1;
  ASSERT_TRUE(OpenCommEventNotice(a, &fd)) << GetLastError();
  EXPECT_FALSE(Readable(fd, 0));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(b, "hi", 2, &n, nullptr));
  ASSERT_TRUE(Readable(fd, kDeadlineMs));
  DWORD mask = 0;
  ASSERT_TRUE(TakeCommNotice(a, &mask)) << GetLastError();
  EXPECT_EQ(mask & EV_RXCHAR, static_cast<DWORD>(EV_RXCHAR));
  EXPECT_FALSE(Readable(fd, 0));
  char got[2] = {};
  ASSERT_TRUE(ReadFile(a, got, 2, &n, nullptr));
  EXPECT_EQ(std::string(got, n), "hi");
  close(fd);
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
}  // namespace comm
