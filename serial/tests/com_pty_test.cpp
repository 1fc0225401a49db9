// The component on a kernel pseudo-terminal: the slave is the port, the test
// holds the master as the far end of the cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "comm/tests/pty_pair.h"
#include "comm/tests/tty_speed.h"
#include "narrate.h"
#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(far.ok());
    port.SetPort(far.slavePath());
    testing::NarrateHandlers(port, log);
  }
  void TearDown() override { port.ClosePort(); }
  // Reads from the master until `count` bytes came or 10 s passed.
  std::string ReadMaster(std::size_t count) {
    const Bytes got = far.ReadMaster(count, std::chrono::seconds(10));
    return {got.begin(), got.end()};
  }
  // The master sees the slave's line settings.
  std::uint32_t SlaveSpeed() { return comm::testing::TtySpeed(far.master()); }

  comm::testing::PtyPair far;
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
  ASSERT_TRUE(far.WriteMaster(Bytes{'p', 'o', 'n', 'g', '!'}));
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
  far.CloseMaster();
  ASSERT_TRUE(log.WaitFor("OnError 16"));  // leDeviceIo
  port.ClosePort();
  EXPECT_FALSE(port.Connected());
}

// Each echo's transmit-empty and the next byte meet the port between two
// deliveries; a wake-up lost there stops the exchange.
TEST_F(PtyTest, AnEchoExchangeKeepsGoingByteAfterByte) {
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    port.ReadText(chunk, count);
    port.WriteText(chunk);
  };
  port.OpenPort();
  std::atomic<int> echoed{0};
  std::thread farEnd([&] {
    for (int i = 0; i < 300; ++i) {
      const char byte = static_cast<char>('a' + i % 26);
      if (!far.WriteMaster(Bytes{static_cast<std::uint8_t>(byte)}) || ReadMaster(1) != std::string(1, byte)) break;
      echoed = i + 1;
    }
    toolkit::MainUiQueue().Wake();
  });
  EXPECT_TRUE(testing::ServeUntil([&] { return echoed == 300; }));
  farEnd.join();
  EXPECT_EQ(echoed, 300);
}

// The far end writes faster than the handler reads, through a queue far
// smaller than the stream: every byte arrives, in order.
TEST_F(PtyTest, AStreamArrivesWholeThroughASmallQueue) {
  constexpr std::size_t kTotal = 512 * 1024;
  std::string sent(kTotal, '\0');
  for (std::size_t i = 0; i < kTotal; ++i) sent[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::string received;
  port.Buffer().SetInputSize(64);
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    port.ReadText(chunk, count);
    received += chunk;
  };
  port.OpenPort();
  std::thread farEnd([&] { far.WriteMaster(Bytes(sent.begin(), sent.end()), std::chrono::seconds(10)); });
  EXPECT_TRUE(testing::ServeUntil([&] { return received.size() >= kTotal; }));
  farEnd.join();
  EXPECT_TRUE(received == sent) << received.size() << " bytes";
}

// Once the UI thread keeps the port's events itself (from the first
// delivery on), a handler that runs a loop of its own (a modal dialog)
// while more comes gets no delivery of its port inside it, and none is lost.
TEST_F(PtyTest, AHandlersOwnLoopGetsNoDeliveryOfItsPortInside) {
  int depth = 0, deepest = 0;
  std::string received;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    deepest = std::max(deepest, ++depth);
    std::string chunk;
    port.ReadText(chunk, count);
    received += chunk;
    const auto aWhile = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    if (received == "xa" && far.WriteMaster(Bytes{'b'}))
      toolkit::MainUiQueue().ServeUntil([] { return false; }, aWhile);
    --depth;
  };
  port.OpenPort();
  ASSERT_TRUE(far.WriteMaster(Bytes{'x'}));
  ASSERT_TRUE(testing::ServeUntil([&] { return received == "x"; }));
  ASSERT_TRUE(far.WriteMaster(Bytes{'a'}));
  EXPECT_TRUE(testing::ServeUntil([&] { return received == "xab"; })) << received;
  EXPECT_EQ(deepest, 1);
}

// Closed while the UI thread keeps the events (no wait pending): from a
// handler, or from another thread while nothing comes. Nothing hangs, and
// the port opens again and works.
class PtyCloseTest : public PtyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PtyCloseTest, ClosingWhileTheUiThreadKeepsTheEventsEndsThemAll) {
  const bool fromHandler = GetParam();
  std::string received;
  std::atomic<bool> closed{false};
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    port.ReadText(chunk, count);
    received += chunk;
    if (chunk == "!") {
      port.ClosePort();
      closed = true;
    }
  };
  port.OpenPort();
  ASSERT_TRUE(far.WriteMaster(Bytes{'x'}));
  ASSERT_TRUE(testing::ServeUntil([&] { return received == "x"; }));
  if (fromHandler) {
    ASSERT_TRUE(far.WriteMaster(Bytes{'!'}));
    ASSERT_TRUE(testing::ServeUntil([&] { return closed.load(); }));
  } else {
    std::thread closer([&] {
      port.ClosePort();
      closed = true;
      toolkit::MainUiQueue().Wake();
    });
    ASSERT_TRUE(testing::ServeUntil([&] { return closed.load(); }));
    closer.join();
  }
  EXPECT_FALSE(port.Connected());

  port.OpenPort();
  ASSERT_TRUE(far.WriteMaster(Bytes{'y'}));
  EXPECT_TRUE(testing::ServeUntil([&] { return received.back() == 'y'; })) << received;
}

INSTANTIATE_TEST_SUITE_P(From, PtyCloseTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "AHandler" : "AnotherThread"; });

}  // namespace
}  // namespace serial
