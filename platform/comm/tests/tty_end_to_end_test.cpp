// The device layer over a real pseudo-terminal, through the public calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm.h"
#include "comm/comm_extensions.h"
#include "idle_activity.h"
#include "pty_pair.h"

namespace comm {
namespace {

using testing::PtyPair;
using testing::WaitUntil;
using testing::Activity;
using testing::MeasureIdle;
using testing::kBlockedCpuSeconds;
using Bytes = std::vector<std::uint8_t>;

// Bounds waits that should end much sooner, so that a missing completion fails a check instead of
// hanging the run.
constexpr DWORD kDeadlineMs = 5000;


// An overlapped request record with its own manual-reset event.
struct Overlapped {
  Overlapped() { ov.hEvent = CreateEvent(true, false); }
  ~Overlapped() { CloseHandle(ov.hEvent); }
  // The event is manual-reset and stays set after a successful wait, so the result can still be
  // fetched, or waited for again, afterwards.
  bool Done(DWORD ms = kDeadlineMs) const { return WaitForSingleObject(ov.hEvent, ms) == WAIT_OBJECT_0; }
  OVERLAPPED ov;
};

// Opens a pseudo-terminal's slave side through the public calls, while the test acts as the far
// end on the master side. Its helpers only start requests; the outcome is collected separately
// from the Overlapped record, which together with the data buffer must stay alive until the
// request has ended.
class TtyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    port_ = CreateFile(std::string(kDevicePrefix) + pty_.slavePath());
    ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetupComm(port_, 4096, 4096));
    DCB dcb;
    dcb.BaudRate = 115200;
    dcb.Flags = DCB_fBinary;
    dcb.ByteSize = 8;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.XonLim = dcb.XoffLim = 1024;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    // Reads return at once with what is there unless a test sets other time-outs.
    SetTimeouts(MAXDWORD, 0, 0);
  }
  void TearDown() override {
    // A test that closes the port itself sets port_ to INVALID_HANDLE_VALUE, so it is not closed
    // twice here.
    if (port_ != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(port_));
    }
  }

  void SetTimeouts(DWORD interval, DWORD readConstant, DWORD writeConstant) {
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutConstant = readConstant;
    t.WriteTotalTimeoutConstant = writeConstant;
    ASSERT_TRUE(SetCommTimeouts(port_, &t));
  }

  // Starts an overlapped read; true when it completed or is pending.
  bool StartRead(void* buffer, DWORD count, Overlapped& o) {
    DWORD done = 0;
    // The count from the call is dropped on purpose: a pending request has none yet, and callers
    // get it from Result in both cases.
    return ReadFile(port_, buffer, count, &done, &o.ov) || GetLastError() == ERROR_IO_PENDING;
  }

  bool StartWrite(const void* data, std::size_t count, Overlapped& o) {
    DWORD done = 0;
    return WriteFile(port_, data, static_cast<DWORD>(count), &done, &o.ov) || GetLastError() == ERROR_IO_PENDING;
  }

  // Waits without limit, so the request must be bound to end by data, a time-out or an abort.
  // After a failure GetLastError still holds the reason for the caller to check.
  DWORD Result(Overlapped& o, BOOL& ok) {
    DWORD n = 0;
    ok = GetOverlappedResult(port_, &o.ov, &n, true);
    return n;
  }

  PtyPair pty_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST(TtyOpenByName, FailsCleanlyWithTheMappedErrorAndTheSystemWording) {
  struct Case {
    std::string name;
    DWORD error;
  };
  const Case cases[] = {
      {"COM1", ERROR_FILE_NOT_FOUND},  // no such name on this system
      {std::string(kDevicePrefix) + "COM1", ERROR_FILE_NOT_FOUND},
      {std::string(kDevicePrefix) + "/dev/null", ERROR_INVALID_PARAMETER},  // not a terminal
  };
  for (const Case& c : cases) {
    // Adds the name to failure messages, as the checks are shared by all cases in the loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFile(c.name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(LastErrorText().empty());
  }
}

TEST(TtyOpenByName, SecondOpenOfAnOpenPtyIsDenied) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const HANDLE first = CreateFile(pty.slavePath());
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFile(pty.slavePath()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(first));
  // The refusal must end with the first handle's close, so the very next open of the same path
  // succeeds.
  const HANDLE again = CreateFile(pty.slavePath());
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(again));
}

TEST_F(TtyEndToEnd, DataBothWaysWithOverlappedCalls) {
  const std::string out = "hello\xff";
  Overlapped w;
  ASSERT_TRUE(StartWrite(out.data(), out.size(), w));
  BOOL ok = false;
  EXPECT_EQ(Result(w, ok), out.size());
  EXPECT_TRUE(ok);
  EXPECT_EQ(pty_.ReadMaster(out.size()), Bytes(out.begin(), out.end()));

  SetTimeouts(0, kDeadlineMs, 0);  // the whole count or the deadline
  char in[6] = {};
  Overlapped r;
  // Started before the data is written, so the read has to be completed by bytes arriving later.
  ASSERT_TRUE(StartRead(in, sizeof in, r));
  ASSERT_TRUE(pty_.WriteMaster({'w', 'o', 0xFF, 'r', 'l', 'd'}));
  EXPECT_EQ(Result(r, ok), sizeof in);
  EXPECT_TRUE(ok);
  // FF must arrive as a single data byte. The escape in the literal ends at 'r', which is not a
  // hex digit, and the length 6 counts FF as one character.
  EXPECT_EQ(std::string(in, sizeof in), std::string("wo\xffrld", 6));
}

TEST_F(TtyEndToEnd, ReadTimeOutEndsWithWhatCame) {
  // The read asks for 10 bytes and only 3 come, so it ends when its 100 ms total runs out, and
  // still succeeds.
  SetTimeouts(0, 100, 0);
  ASSERT_TRUE(pty_.WriteMaster({'a', 'b', 'c'}));
  char in[10] = {};
  Overlapped r;
  ASSERT_TRUE(StartRead(in, sizeof in, r));
  BOOL ok = false;
  EXPECT_EQ(Result(r, ok), 3u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::string(in, 3), "abc");
}

TEST_F(TtyEndToEnd, LargeWriteCompletesWithItsFullCountAndIntact) {
  // 262144 bytes are 64 times the 4096-byte queue asked for in SetUp, so the write has to go out
  // in parts while the reader thread drains the master side.
  Bytes out(256 * 1024);
  // The byte counter wraps after 255, giving 0 to 255 over and over, so a single lost, doubled or
  // swapped byte breaks the comparison.
  std::iota(out.begin(), out.end(), std::uint8_t{0});
  Bytes received;
  std::thread reader([&] { received = pty_.ReadMaster(out.size(), std::chrono::seconds(20)); });
  Overlapped w;
  ASSERT_TRUE(StartWrite(out.data(), out.size(), w));
  BOOL ok = false;
  EXPECT_EQ(Result(w, ok), out.size());
  EXPECT_TRUE(ok);
  reader.join();
  EXPECT_EQ(received, out);
}

TEST_F(TtyEndToEnd, PurgeClearsInputAndAbortsAPendingRead) {
  ASSERT_TRUE(pty_.WriteMaster(Bytes(50, 'p')));
  COMSTAT stat;
  DWORD errors = 0;
  // Waits until all 50 bytes have been counted before purging; any that came later would be left
  // in the queue and spoil the check for 0.
  ASSERT_TRUE(WaitUntil([&] { return ClearCommError(port_, &errors, &stat) && stat.cbInQue == 50; }));
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);

  SetTimeouts(0, 0, 0);  // wait for the whole count, without limit
  char in[4];
  Overlapped r;
  ASSERT_TRUE(StartRead(in, sizeof in, r));
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT));
  ASSERT_TRUE(r.Done());
  // Starts as true so that the failure has to be written by the call.
  BOOL ok = true;
  Result(r, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(TtyEndToEnd, FarEndClosedIsRaisedOnceFailsLaterReadsAndNothingSpins) {
  SetTimeouts(0, 0, 0);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_ERR));
  char in[4];
  Overlapped r, e;
  ASSERT_TRUE(StartRead(in, sizeof in, r));
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &e.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Starts at a value that is neither result, so the 0 for "no loss yet" must come from the call.
  int lossErrno = -1;
  ASSERT_TRUE(GetCommLossErrno(port_, &lossErrno));
  EXPECT_EQ(lossErrno, 0);

  pty_.CloseMaster();
  ASSERT_TRUE(e.Done());
  DWORD n = 0;
  EXPECT_TRUE(GetOverlappedResult(port_, &e.ov, &n, false));
  EXPECT_EQ(mask & EV_ERR, EV_ERR);
  ASSERT_TRUE(r.Done());
  EXPECT_FALSE(GetOverlappedResult(port_, &r.ov, &n, false));

  COMSTAT stat;
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
  EXPECT_EQ(errors & CE_IOE, CE_IOE);
  // The first call may report other errors along with CE_IOE and clears them. The second must show
  // CE_IOE alone, as the loss is not cleared by reading it.
  ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
  EXPECT_EQ(errors, CE_IOE);  // for as long as the device is gone
  // The record can be used again because its first request has ended. This read must fail
  // outright: StartRead would return true for a pending one.
  EXPECT_FALSE(StartRead(in, sizeof in, r));
  // In the system's words: the kernel hung the terminal up.
  ASSERT_TRUE(GetCommLossErrno(port_, &lossErrno));
  EXPECT_EQ(lossErrno, EIO);

  // A new event wait stays pending: nothing more to report, and its waiter
  // neither wakes nor spins on the dead descriptor meanwhile.
  Overlapped again;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &again.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  std::thread waiter([&] { again.Done(INFINITE); });
  const Activity idle = MeasureIdle(waiter, 300);
  // A few switches are allowed for the thread settling into its wait; repeated waking on the dead
  // descriptor would go well past that.
  EXPECT_LE(idle.switches, 5) << "threads keep waking after the loss";
  EXPECT_LT(idle.cpu, kBlockedCpuSeconds) << "the waiter spins after the loss";

  EXPECT_TRUE(CloseHandle(port_));  // completes the wait: the waiter ends
  port_ = INVALID_HANDLE_VALUE;
  waiter.join();
}

TEST_F(TtyEndToEnd, IdlePortWithPendingEventWaitWakesNobody) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_ERR | EV_BREAK));
  Overlapped e;
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &e.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // This thread's wait is the one under test: while the line is quiet it must stay blocked, and
  // the single byte written below must end it.
  std::thread waiter([&] { e.Done(INFINITE); });
  const Activity idle = MeasureIdle(waiter, 300);
  EXPECT_LE(idle.switches, 5);
  EXPECT_LT(idle.cpu, kBlockedCpuSeconds);
  ASSERT_TRUE(pty_.WriteMaster({'!'}));
  waiter.join();
  DWORD n = 0;
  EXPECT_TRUE(GetOverlappedResult(port_, &e.ov, &n, false));
  // Compared as a whole, not by bit: though many events are enabled, one received byte may raise
  // no other.
  EXPECT_EQ(mask, EV_RXCHAR);
}

}  // namespace
}  // namespace comm
