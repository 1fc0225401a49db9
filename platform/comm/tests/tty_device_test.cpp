// The device core over the kernel tty transport, on a pseudo-terminal: the
// waiter polls the tty itself, and a vanished far end is reported once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "pty_pair.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::kAllEvents;
using testing_support::kDeadlineMs;
using testing_support::Op;

// Opens the slave side of a pseudo-terminal as the device under test, while the test plays the far
// end on the master side. Reads return at once with what is there, and events are recorded from
// the start; tests that need a waiting read set their own time-outs. A test that closes the device
// itself must set `device` to INVALID_HANDLE_VALUE, or TearDown closes it a second time.
class PtyDeviceTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    path = pty.slavePath();
    device = CreateFile(kDevicePrefix + path);
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(device, &t));
    ASSERT_TRUE(SetCommMask(device, kAllEvents));
  }
  void TearDown() override {
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
  }
  // Reads from the master side until `count` bytes came or the deadline passed.
  std::string MasterRead(std::size_t count) {
    const std::vector<std::uint8_t> got = pty.ReadMaster(count, std::chrono::milliseconds(kDeadlineMs));
    return {got.begin(), got.end()};
  }

  testing::PtyPair pty;
  std::string path;
  HANDLE device = INVALID_HANDLE_VALUE;
};

TEST_F(PtyDeviceTest, InputLeftInTheKernelIsCountedAndEndsTheNextWait) {
  // Arrives while nobody waits: nothing reads it yet.
  ASSERT_EQ(write(pty.master(), "abc", 3), 3);
  DWORD errors = 0;
  COMSTAT status{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  // Bytes written to the master may take a moment to show on the tty, so the count is asked for
  // again until it reaches 3 or the deadline passes.
  do ASSERT_TRUE(ClearCommError(device, &errors, &status));
  while (status.cbInQue < 3 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(status.cbInQue, 3u);
  DWORD mask = 0, n = 0;
  Op wait;
  // The wait may end inside the call or be left pending and finish afterwards; both are accepted,
  // and the mask is checked either way.
  if (!WaitCommEvent(device, &mask, &wait.ov)) {
    ASSERT_TRUE(wait.Finish(device, n)) << "the waiter polls first";
  }
  EXPECT_EQ(mask & EV_RXCHAR, EV_RXCHAR);
  char buf[8];
  ASSERT_TRUE(ReadFile(device, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "abc");
}

TEST_F(PtyDeviceTest, InputCountedAndThenPurgedIsGone) {
  DWORD errors = 0;
  COMSTAT status{};
  // Stops at `wanted` or more but succeeds only on exactly `wanted`. If the purged "old" came back
  // after "new" was sent, the count would be 6: the loop would end and the result would be false.
  auto countReaches = [&](DWORD wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    do EXPECT_TRUE(ClearCommError(device, &errors, &status));
    while (status.cbInQue < wanted && std::chrono::steady_clock::now() < deadline);
    return status.cbInQue == wanted;
  };
  ASSERT_EQ(write(pty.master(), "old", 3), 3);
  ASSERT_TRUE(countReaches(3));
  ASSERT_TRUE(PurgeComm(device, PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(device, &errors, &status));
  EXPECT_EQ(status.cbInQue, 0u);
  ASSERT_EQ(write(pty.master(), "new", 3), 3);
  ASSERT_TRUE(countReaches(3));
  char buf[8];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(device, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "new");
}

// A count reads up to a stage beyond a full queue in one read(): what it took
// out of the kernel is counted at once, and read in order.
TEST(PtyCount, ACountBeyondAFullQueueCountsEveryByteItTook) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // The test's own end of the tty, held before the device opens it.
  const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const HANDLE device = CreateFile(kDevicePrefix + pty.slavePath());
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
  // Asks for queues far smaller than the 100 bytes sent, so the count has to take in more than the
  // queue is meant to hold.
  ASSERT_TRUE(SetupComm(device, 16, 16));
  std::string sent;
  for (int i = 0; i < 100; ++i) sent += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(pty.WriteMaster({sent.begin(), sent.end()}));
  // The test's own end of the tty shows when the kernel holds it all.
  int held = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  // FIONREAD tells how much is waiting without taking it, so this check leaves the bytes for the
  // device. A failing ioctl also ends the loop, and the assertion after it then reports the
  // shortfall.
  while (ioctl(slave, FIONREAD, &held) == 0 && held < 100 && std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_EQ(held, 100);
  DWORD errors = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(device, &errors, &status));
  EXPECT_EQ(status.cbInQue, 100u);
  std::string got(sent.size(), '-');
  DWORD n = 0;
  // No time-outs were set on this device, so the read relies on all 100 bytes being there already.
  ASSERT_TRUE(ReadFile(device, got.data(), static_cast<DWORD>(got.size()), &n, nullptr));
  EXPECT_EQ(got, sent);
  CloseHandle(device);
  close(slave);
}

TEST_F(PtyDeviceTest, AReadLargerThanTheQueueGetsEveryByteInOrderWithTheReceiveRules) {
  ASSERT_TRUE(SetupComm(device, 16, 16));
  DCB dcb;
  ASSERT_TRUE(GetCommState(device, &dcb));
  // Has NULs dropped on receipt, while EvtChar makes each '!' raise EV_RXFLAG in addition to being
  // delivered as data.
  dcb.Flags |= DCB_fNull;
  dcb.EvtChar = '!';
  ASSERT_TRUE(SetCommState(device, &dcb));
  std::string sent, expected;
  // The tests for special bytes are tried in order: 0 and 97 give NUL, 83 gives '!', 89 gives FF
  // and 1 gives 'b'. The 31 multiples of 97 below 3000 are dropped, so 2969 bytes are expected.
  for (int i = 0; i < 3000; ++i) {
    // NULs dropped; FF comes through the kernel's marking as a literal.
    const char c = i % 97 == 0 ? '\0' : i % 89 == 0 ? '\xFF' : i % 83 == 0 ? '!' : static_cast<char>('a' + i % 26);
    sent += c;
    if (c != '\0') expected += c;
  }
  ASSERT_TRUE(pty.WriteMaster({sent.begin(), sent.end()}));
  // With only a total set, the read waits for its whole count, and the deadline keeps a lost byte
  // from hanging the test.
  COMMTIMEOUTS t{0, 0, kDeadlineMs, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(device, &t));
  std::string got(expected.size() + 1, '-');
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(device, got.data(), static_cast<DWORD>(expected.size()), &n, nullptr));
  // Cuts the filler off at the count returned, so a short read shows as a shorter string.
  got.resize(n);
  EXPECT_EQ(got, expected);
  DWORD mask = 0;
  Op wait;
  // Both events were raised while no wait was pending, so they must have been kept and end this
  // wait at once.
  ASSERT_TRUE(WaitCommEvent(device, &mask, &wait.ov));
  EXPECT_EQ(mask & (EV_RXCHAR | EV_RXFLAG), DWORD{EV_RXCHAR | EV_RXFLAG});
  DWORD errors = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(device, &errors, &status));
  EXPECT_EQ(status.cbInQue, 0u);
}

TEST_F(PtyDeviceTest, BytesBothWaysWithEventsRaisedByTheWaiter) {
  DWORD mask = 0, n = 0;
  Op wait;
  // Must be pending before "ping" is written, so that the event can come only from input read
  // while the wait is in progress.
  ASSERT_FALSE(WaitCommEvent(device, &mask, &wait.ov));
  ASSERT_EQ(write(pty.master(), "ping", 4), 4);
  ASSERT_TRUE(wait.Finish(device, n)) << "the waiting thread drained the tty";
  EXPECT_EQ(mask & EV_RXCHAR, EV_RXCHAR);
  char buf[8];
  ASSERT_TRUE(ReadFile(device, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "ping");

  ASSERT_TRUE(WriteFile(device, "pong", 4, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(MasterRead(4), "pong");
  Op txEmpty;
  ASSERT_TRUE(WaitCommEvent(device, &mask, &txEmpty.ov)) << "recorded while no wait was pending";
  EXPECT_EQ(mask & EV_TXEMPTY, EV_TXEMPTY);

  // The plain path names the same terminal as the prefixed name used in SetUp, so it is refused
  // while that open lasts.
  EXPECT_EQ(CreateFile(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(PtyDeviceTest, CloseWakesAThreadWaitingInPollOnTheTty) {
  DWORD mask = 0;
  Op wait;
  ASSERT_FALSE(WaitCommEvent(device, &mask, &wait.ov));
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] { result = WaitForSingleObject(wait.ov.hEvent, INFINITE); });
  // The close may come before or after the thread reaches its wait; the result must be the same in
  // both orders.
  ASSERT_TRUE(CloseHandle(device));
  device = INVALID_HANDLE_VALUE;
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(wait.ov.Internal, ERROR_OPERATION_ABORTED);
}

TEST_F(PtyDeviceTest, FarEndClosedIsReportedOnceAndNeverSpins) {
  DWORD mask = 0, n = 0;
  Op wait, read;
  char buf[4];
  // All zero: the read waits for 4 bytes without limit, so only the loss of the far end can
  // complete it.
  COMMTIMEOUTS none{};
  ASSERT_TRUE(SetCommTimeouts(device, &none));
  ASSERT_FALSE(ReadFile(device, buf, 4, &n, &read.ov));
  ASSERT_FALSE(WaitCommEvent(device, &mask, &wait.ov));
  pty.CloseMaster();
  ASSERT_TRUE(wait.Finish(device, n));
  EXPECT_EQ(mask & EV_ERR, EV_ERR);
  EXPECT_FALSE(read.Finish(device, n));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(device, &errors, nullptr));
  EXPECT_EQ(errors & CE_IOE, CE_IOE);

  Op again;
  ASSERT_FALSE(WaitCommEvent(device, &mask, &again.ov)) << "a second wait must not end at once";
  std::vector<pollfd> fds;
  auto deadline = detail::Clock::time_point::max();
  auto core = detail::Handles().Find<detail::Device>(device);
  // Prepares a poll by hand to see which descriptors a waiter would watch. poll() reports a
  // hang-up on a listed descriptor every time it is called, so leaving the tty in the set would
  // make the waiter return at once, over and over.
  core->PreparePoll(-1, fds, deadline);
  core->FinishPoll(-1, fds);
  EXPECT_TRUE(fds.empty()) << "the hung-up descriptor is out of the poll set";
  ASSERT_TRUE(CloseHandle(device));
  device = INVALID_HANDLE_VALUE;
  // With the far end gone nothing else would end this wait; closing the device must still complete
  // it.
  EXPECT_TRUE(again.Done());
}

}  // namespace
}  // namespace comm
