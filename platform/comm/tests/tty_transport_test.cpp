/*
 * Runs the terminal transport against a real pseudo-terminal: the transport owns the slave end,
 * and the test plays the far device through the master. Settings are read back through the master,
 * so they show what the driver holds and not what the transport remembers. Driver effects may
 * arrive late, so tests that depend on them poll with WaitUntil. Descriptor and thread counts
 * taken before and after a call reveal leaks and unexpected helpers.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "comm/core/transport.h"
#include "comm/tty/termios2.h"

namespace comm::detail {
namespace {

using comm::testing::OpenDescriptorCount;
using comm::testing::PtyPair;
using comm::testing::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

// Entries starting with a dot are not threads. The result is 0 if the directory cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

DCB DefaultBlock() {
  DCB dcb;
  dcb.BaudRate = 9600;
  dcb.Flags = DCB_fBinary;
  dcb.ByteSize = 8;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  return dcb;
}

class TtyTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    // Starts as a failure so that the check below proves the open wrote ERROR_SUCCESS.
    DWORD error = ERROR_GEN_FAILURE;
    port_ = OpenTtyTransport(pty_.slavePath(), error);
    ASSERT_NE(port_, nullptr);
    ASSERT_EQ(error, ERROR_SUCCESS);
  }

  // The slave's settings as read through the master end.
  TtyTermios SlaveSettings() const {
    TtyTermios t;
    EXPECT_EQ(ReadTermios(pty_.master(), t), 0);
    return t;
  }

  // Reads items until `count` came, the deadline passed or the read failed.
  IoStatus ReadItems(std::vector<InputItem>& items, std::size_t count) {
    IoStatus status = IoStatus::kOk;
    // kWouldBlock only means nothing has arrived yet, so polling goes on; any other status but kOk
    // ends it. Asking for just the missing number keeps items from growing past count.
    WaitUntil([&] {
      DWORD lineErrors = 0, error = 0;
      status = port_->Read(items, count - items.size(), lineErrors, error);
      return items.size() >= count || (status != IoStatus::kOk && status != IoStatus::kWouldBlock);
    });
    return status;
  }

  // Members are destroyed in reverse order, so the transport goes before the pseudo-terminal it is
  // attached to.
  PtyPair pty_;
  std::unique_ptr<Transport> port_;
};

TEST(TtyOpen, RefusesWhatIsNotAFreeTerminalAndLeaksNothing) {
  char file[] = "/tmp/tty_transport_test_XXXXXX";
  const int fileFd = mkstemp(file);
  ASSERT_GE(fileFd, 0);
  close(fileFd);
  struct Case {
    std::string path;
    DWORD error;
    int err;
  };
  // /dev/null and the plain file can be opened but are not terminals, so the refusal comes from
  // the later terminal check. The /tmp directory fails in the open itself.
  const Case cases[] = {
      {"/dev/null", ERROR_INVALID_PARAMETER, ENOTTY},
      {file, ERROR_INVALID_PARAMETER, ENOTTY},
      {"/tmp", ERROR_ACCESS_DENIED, EISDIR},
      {"/dev/no-such-tty", ERROR_FILE_NOT_FOUND, ENOENT},
  };
  // The temporary file's descriptor is already closed, so an equal count afterwards means no
  // refused open left one behind.
  const int before = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(OpenTtyTransport(c.path, error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(GetLastErrno(), c.err);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  unlink(file);
}

TEST_F(TtyTransportTest, SecondOpenIsDeniedUntilTheFirstCloses) {
  const int before = OpenDescriptorCount();
  DWORD error = ERROR_SUCCESS;
  EXPECT_EQ(OpenTtyTransport(pty_.slavePath(), error), nullptr);  // root too: flock holds
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenDescriptorCount(), before);
  // Destroying the transport gives up its lock, which is what lets the same path open again.
  port_.reset();
  EXPECT_NE(OpenTtyTransport(pty_.slavePath(), error), nullptr);
  EXPECT_EQ(error, ERROR_SUCCESS);
}

TEST_F(TtyTransportTest, OpensRawAndNonBlocking) {
  EXPECT_TRUE(fcntl(port_->Fd(), F_GETFL) & O_NONBLOCK);
  const TtyTermios t = SlaveSettings();
  EXPECT_EQ(t.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.oflag & OPOST, 0u);
  EXPECT_EQ(t.iflag & (ICRNL | IXON | ISTRIP), 0u);
  // With VMIN at 1, a non-blocking read of an idle line fails with EAGAIN. At 0 it would return 0
  // bytes, which is also how a hang-up looks.
  EXPECT_EQ(t.cc[VMIN], 1);
  EXPECT_EQ(t.cc[VTIME], 0);
}

TEST_F(TtyTransportTest, EachConfigurationIsAppliedEvenWhenSwitchingBack) {
  DCB dcb = DefaultBlock();
  // 12345 has no B* constant, and the return to 9600 would show up a transport that compared
  // against an outdated record of its settings. The repeated 9600 covers a request that changes
  // nothing.
  for (const DWORD baud : {DWORD{9600}, DWORD{12345}, DWORD{9600}, DWORD{9600}, DWORD{115200}}) {
    dcb.BaudRate = baud;
    ASSERT_EQ(port_->Configure(dcb), ERROR_SUCCESS);
    EXPECT_EQ(SlaveSettings().speed, baud);
  }
  // Reopened raw at the last speed: the same block again needs no change and
  // still reads as applied.
  port_.reset();
  DWORD error = ERROR_SUCCESS;
  port_ = OpenTtyTransport(pty_.slavePath(), error);
  ASSERT_NE(port_, nullptr);
  ASSERT_EQ(port_->Configure(dcb), ERROR_SUCCESS);
  EXPECT_EQ(SlaveSettings().speed, 115200u);
  // A real change after the one that needed none must still reach the driver.
  dcb.BaudRate = 300;
  ASSERT_EQ(port_->Configure(dcb), ERROR_SUCCESS);
  EXPECT_EQ(SlaveSettings().speed, 300u);
}

struct SettingsCase {
  std::string name;
  DWORD baud;
  BYTE stopBits;
  DWORD flags;
  char xon, xoff;
  tcflag_t cflagSet;    // expected among CSTOPB | CRTSCTS
  tcflag_t iflagSet;    // expected among IXON | IXOFF | INPCK
};

// Takes the open port from the fixture and adds the table's parameter.
class TtyConfigureTest : public TtyTransportTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(TtyConfigureTest, AppliesTheBlockAsTheFarEndSeesIt) {
  const SettingsCase& c = GetParam();
  DCB dcb = DefaultBlock();
  dcb.BaudRate = c.baud;
  dcb.StopBits = c.stopBits;
  dcb.Flags = c.flags;
  dcb.XonChar = c.xon;
  dcb.XoffChar = c.xoff;
  ASSERT_EQ(port_->Configure(dcb), ERROR_SUCCESS);
  const TtyTermios t = SlaveSettings();
  EXPECT_EQ(t.speed, c.baud);
  EXPECT_EQ(t.cflag & (CSTOPB | CRTSCTS), c.cflagSet);
  EXPECT_EQ(t.iflag & (IXON | IXOFF | INPCK), c.iflagSet);
  // The start and stop characters matter only when software flow control is on in some direction.
  if (c.iflagSet & (IXON | IXOFF)) {
    EXPECT_EQ(t.cc[VSTART], static_cast<cc_t>(c.xon));
    EXPECT_EQ(t.cc[VSTOP], static_cast<cc_t>(c.xoff));
  }
  // Applying a block must not undo what the open set up, since later reads rely on both.
  EXPECT_EQ(t.cc[VMIN], 1);
  EXPECT_TRUE(fcntl(port_->Fd(), F_GETFL) & O_NONBLOCK);
}

const DWORD kRtsHandshake = RTS_CONTROL_HANDSHAKE << DCB_fRtsControlShift;

INSTANTIATE_TEST_SUITE_P(
    Settings, TtyConfigureTest,
    ::testing::Values(
        SettingsCase{"Midi31250", 31250, ONESTOPBIT, DCB_fBinary, 17, 19, 0, 0},
        SettingsCase{"Odd12345TwoStop", 12345, TWOSTOPBITS, DCB_fBinary, 17, 19, CSTOPB, 0},
        SettingsCase{"HardwareFlow", 115200, ONESTOPBIT, DCB_fBinary | DCB_fOutxCtsFlow | kRtsHandshake, 17, 19,
                     CRTSCTS, 0},
        SettingsCase{"XonXoffCustomChars", 9600, ONESTOPBIT, DCB_fBinary | DCB_fOutX | DCB_fInX, 0x05, 0x06, 0,
                     IXON | IXOFF},
        SettingsCase{"ParityCheck", 4800, ONESTOPBIT, DCB_fBinary | DCB_fParity, 17, 19, 0, INPCK}),
    [](const auto& p) { return p.param.name; });

// Invalid blocks never get here: the core refuses them (CheckDcb).
TEST_F(TtyTransportTest, TakesWhatThePtyForces) {
  // A pseudo-terminal keeps eight bits without parity whatever is asked, and Configure has to
  // accept that. The speed shows that the rest of the block was still applied.
  DCB sevenEven = DefaultBlock();
  sevenEven.ByteSize = 7;
  sevenEven.Parity = EVENPARITY;
  sevenEven.BaudRate = 19200;
  sevenEven.Flags |= DTR_CONTROL_HANDSHAKE << DCB_fDtrControlShift;  // a no-op without modem lines
  ASSERT_EQ(port_->Configure(sevenEven), ERROR_SUCCESS);
  EXPECT_EQ(SlaveSettings().speed, 19200u);
}

TEST_F(TtyTransportTest, MovesBytesBothWaysIncludingFF) {
  const Bytes out{'h', 'i', 0x00, 0xFF, 0x7F};
  std::size_t accepted = 0;
  DWORD error = 0;
  ASSERT_EQ(port_->Write(out.data(), out.size(), accepted, error), IoStatus::kOk);
  EXPECT_EQ(accepted, out.size());
  EXPECT_EQ(pty_.ReadMaster(out.size()), out);

  // The lone FF and the FF pair test that literal FF bytes are neither taken for the start of a
  // mark nor merged: three go in and three must come out.
  const Bytes in{0xFF, 'a', 0x00, 0xFF, 0xFF, 'b'};
  ASSERT_TRUE(pty_.WriteMaster(in));
  std::vector<InputItem> items;
  ASSERT_EQ(ReadItems(items, in.size()), IoStatus::kOk);
  Bytes got;
  for (const InputItem& item : items) {
    EXPECT_EQ(item.mark, InputItem::kData);
    got.push_back(item.byte);
  }
  EXPECT_EQ(got, in);

  DWORD lineErrors = 0;
  // Everything sent has been read, so an idle line must report kWouldBlock and not an empty
  // success.
  EXPECT_EQ(port_->Read(items, 10, lineErrors, error), IoStatus::kWouldBlock);
  EXPECT_EQ(lineErrors, 0u);
}

TEST_F(TtyTransportTest, OutputFlowFollowsCustomXonXoffFromTheFarEnd) {
  DCB dcb = DefaultBlock();
  dcb.Flags |= DCB_fOutX;
  dcb.XonChar = 0x05;
  dcb.XoffChar = 0x06;
  ASSERT_EQ(port_->Configure(dcb), ERROR_SUCCESS);
  const std::uint8_t byte = 'k';
  std::size_t accepted = 0;
  DWORD error = 0;
  auto writeOne = [&] {
    EXPECT_EQ(port_->Write(&byte, 1, accepted, error), IoStatus::kOk);
    return accepted;
  };

  ASSERT_TRUE(pty_.WriteMaster({0x06}));
  // The stop character takes effect at some point after it is written, so attempts before that
  // still send a 'k'. Once stopped, Write returns kOk with 0 accepted, and 0x05 brings it back to
  // 1.
  EXPECT_TRUE(WaitUntil([&] { return writeOne() == 0; }));
  ASSERT_TRUE(pty_.WriteMaster({0x05}));
  EXPECT_TRUE(WaitUntil([&] { return writeOne() == 1; }));
  // The flow characters are taken by the driver, never delivered as data.
  std::vector<InputItem> items;
  DWORD lineErrors = 0;
  EXPECT_EQ(port_->Read(items, 10, lineErrors, error), IoStatus::kWouldBlock);
}

TEST_F(TtyTransportTest, CountsAndDiscardsDriverInput) {
  ASSERT_TRUE(pty_.WriteMaster(Bytes(100, 'x')));
  // Waits for all 100 bytes to reach the slave; otherwise the 30 read and 70 left below would
  // depend on timing.
  EXPECT_TRUE(WaitUntil([&] { return port_->DriverInputCount() == 100; }));
  std::vector<InputItem> items;
  DWORD lineErrors = 0, error = 0;
  ASSERT_EQ(port_->Read(items, 30, lineErrors, error), IoStatus::kOk);
  EXPECT_EQ(items.size(), 30u);
  EXPECT_EQ(port_->DriverInputCount(), 70u);
  // The second argument selects input, as the count of 0 and the empty read after it show.
  port_->DiscardDriverBuffers(false, true);
  EXPECT_EQ(port_->DriverInputCount(), 0u);
  EXPECT_EQ(port_->Read(items, 30, lineErrors, error), IoStatus::kWouldBlock);
}

TEST_F(TtyTransportTest, FullDriverAcceptsNothingWithoutFailing) {
  // The master reads nothing, so the slave's output fills up.
  const Bytes block(4096, 'z');
  // Nonzero so that the loop runs at all; from then on it holds the result of the latest write.
  std::size_t accepted = 1;
  DWORD error = 0;
  std::size_t total = 0;
  // The bound of 1024 blocks, 4 MiB in all, ends the loop even if the driver never fills up.
  for (int i = 0; i < 1024 && accepted != 0; ++i) {
    ASSERT_EQ(port_->Write(block.data(), block.size(), accepted, error), IoStatus::kOk);
    total += accepted;
  }
  EXPECT_EQ(accepted, 0u);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(port_->DriverOutputCount(), 0u);  // a pty hands output over at once
  EXPECT_FALSE(port_->TxEmptyNeedsPolling());
}

TEST_F(TtyTransportTest, FarEndClosedIsAHangUpEveryTimeNotAnEmptyRead) {
  pty_.CloseMaster();
  // POLLHUP is reported without being asked for. The wait of up to 5 seconds makes sure the
  // hang-up has arrived before the first read.
  pollfd p{port_->Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  // The state lasts, so a caller that reads again after a failure must get the same answer.
  for (int i = 0; i < 3; ++i) {
    std::vector<InputItem> items;
    DWORD lineErrors = 0, error = 0;
    EXPECT_EQ(port_->Read(items, 16, lineErrors, error), IoStatus::kHangUp);
    EXPECT_EQ(error, ERROR_IO_DEVICE);
    EXPECT_TRUE(items.empty());
  }
  const Bytes out{'x'};
  std::size_t accepted = 0;
  DWORD error = 0;
  EXPECT_EQ(port_->Write(out.data(), out.size(), accepted, error), IoStatus::kHangUp);
  EXPECT_EQ(error, ERROR_IO_DEVICE);
  EXPECT_EQ(accepted, 0u);
}

TEST_F(TtyTransportTest, PtyHasNoModemLinesYetLineCallsSucceedAndNoHelperStarts) {
  // Starts with bits set so that the 0 below must have been written by the call.
  DWORD status = 0xFFFF;
  EXPECT_EQ(port_->ModemStatus(status), ERROR_SUCCESS);
  EXPECT_EQ(status, 0u);
  for (DWORD fn : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK}) {
    SCOPED_TRACE(fn);
    EXPECT_EQ(port_->Escape(fn), ERROR_SUCCESS);
  }
  // 77 is none of the known functions. Having no modem lines excuses the valid ones only.
  EXPECT_EQ(port_->Escape(77), ERROR_INVALID_PARAMETER);

  struct Silent : TransportListener {
    void InputReady() override {}
    void OutputReady() override {}
    // Without lines to watch there is nothing to report, so either of these two callbacks fails
    // the test.
    void LinesChanged(DWORD) override { ADD_FAILURE() << "no lines on a pty"; }
    void DeviceLost() override { ADD_FAILURE() << "no helper on a pty"; }
  } listener;
  const int threads = ThreadCount();
  port_->Start(&listener);
  // An unchanged count means Start created no thread for watching lines.
  EXPECT_EQ(ThreadCount(), threads);
  // The far end goes away while the transport is started, yet DeviceLost must stay silent. Stop
  // then comes before listener leaves scope, so the transport is not left running with a dead
  // pointer.
  pty_.CloseMaster();
  port_->Stop();
}

}  // namespace
}  // namespace comm::detail
