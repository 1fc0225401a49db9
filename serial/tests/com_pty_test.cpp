// The component on a kernel pseudo-terminal: the slave is the port, the test
// holds the master as the far end of the cable.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "comm/tty_termios2.h"
#include "narrate.h"
#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial {
namespace {

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The port opens the slave by its path; the test keeps only the master.
    ::close(slave);
    port.SetPort(name);
    testing::NarrateHandlers(port, log);
  }
  void TearDown() override {
    port.ClosePort();
    if (master >= 0) ::close(master);
  }
  // Reads from the master until `count` bytes came or 10 s passed.
  std::string ReadMaster(std::size_t count) {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (got.size() < count && ::poll(&p, 1, 10000) == 1) {
      char buf[64];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The master sees the slave's line settings.
  std::uint32_t SlaveSpeed() {
    comm::detail::TtyTermios t;
    EXPECT_EQ(comm::detail::ReadTermios(master, t), 0);
    return t.speed;
  }

  int master = -1, slave = -1;
  testing::EventLog log;
  TComPort port{nullptr};
};

TEST_F(PtyTest, BytesCrossBothWays) {
  std::string received;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    port.ReadText(chunk, count);
    received += chunk;
    log.Add("have " + std::to_string(received.size()));
  };
  port.OpenPort();
  EXPECT_EQ(port.WriteText("ping"), 4);
  EXPECT_EQ(ReadMaster(4), "ping");
  ASSERT_EQ(::write(master, "pong!", 5), 5);
  ASSERT_TRUE(log.WaitFor("have 5"));
  EXPECT_EQ(received, "pong!");
}

TEST_F(PtyTest, TheLineSpeedFollowsTheSettingWhileOpen) {
  port.OpenPort();
  EXPECT_EQ(SlaveSpeed(), 9600u);
  port.SetBaudRate(br57600);
  EXPECT_EQ(SlaveSpeed(), 57600u);
  // Held back by an update until it ends.
  port.BeginSettingsUpdate();
  port.SetBaudRate(brCustom);
  port.SetCustomBaudRate(31250);
  EXPECT_EQ(SlaveSpeed(), 57600u);
  port.EndSettingsUpdate();
  EXPECT_EQ(SlaveSpeed(), 31250u);
}

TEST_F(PtyTest, APseudoTerminalHasNoModemLinesButAcceptsDtrAndRts) {
  port.OpenPort();
  EXPECT_TRUE(port.QueryModemSignals().Empty());
  EXPECT_NO_THROW(port.SetDtrLine(true));
  EXPECT_NO_THROW(port.SetRtsLine(true));
}

TEST_F(PtyTest, LosingTheFarEndIsReportedOnceAndThePortStillCloses) {
  port.OpenPort();
  log.Clear();
  ::close(master);
  master = -1;
  ASSERT_TRUE(log.WaitFor("OnError 16"));  // leDeviceIo
  port.ClosePort();
  EXPECT_FALSE(port.Connected());
}

}  // namespace
}  // namespace serial
