// A device that vanishes while its channel is open (the far end of a kernel
// pseudo-terminal closed, a network port's server gone), and why the
// channel's close waits until the delivery that reported the loss has
// returned.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/channel_rig.h"
#include "app/tests/shown_boxes.h"
#include "comm/tests/net_servers.h"
#include "comm/tests/pty_pair.h"
#include "serial/com_error.h"

namespace app {
namespace {

using testing::ChannelRig;
using testing::ServeUntil;

const char* const kLossMessage = "ReadFile function failed (win error code: 1167).";

// Channel 3 on the slave of a fresh pseudo-terminal; the test holds the master.
class ChannelLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(farEnd.ok());
    pty.port.SetPort(farEnd.slavePath());
    pty.open.Click();
    ASSERT_TRUE(pty.port.Connected());
  }

  comm::testing::PtyPair farEnd;
  testing::ShownBoxes shown;
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& pty = window[3];
};

TEST_F(ChannelLossTest, TheChannelClosesItselfAndTheLossIsShownOnce) {
  ASSERT_TRUE(farEnd.WriteMaster({'a', 'b', 'c'}));
  ASSERT_TRUE(ServeUntil([&] { return pty.channel.RxCount == 3; }));
  pty.interval.Click();
  farEnd.CloseMaster();
  ASSERT_TRUE(ServeUntil([&] { return !pty.port.Connected() && !shown.texts.empty(); }));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].message, kLossMessage);
  // The system's own word for a terminal hung up.
  EXPECT_EQ(shown.texts[0].detail, "Input/output error.");
  EXPECT_EQ(pty.open.Caption(), "Open " + farEnd.slavePath());
  EXPECT_EQ(pty.open.Color(), clBtnFace);
  EXPECT_FALSE(pty.send.Enabled());
  EXPECT_FALSE(pty.timer.Enabled());
  EXPECT_EQ(pty.interval.Color(), clBtnFace);
  EXPECT_EQ(pty.rxCount.Text(), "0");
  // Nothing more follows; the channel opens again once there is a device.
  toolkit::MainUiQueue().ServePending();
  EXPECT_EQ(shown.texts.size(), 1u);
  EXPECT_THROW(pty.open.Click(), serial::EComPort);
}

TEST_F(ChannelLossTest, ALossDuringAFloodIsStillSeen) {
  std::atomic<bool> stop{false}, stopped{false};
  std::thread far([&] {
    const std::vector<std::uint8_t> chunk(512, 'x');
    while (!stop && farEnd.WriteMaster(chunk)) {
    }
    // Hung up in the middle of the stream.
    farEnd.CloseMaster();
    stopped = true;
    toolkit::MainUiQueue().Wake();
  });
  const bool flowing = ServeUntil([&] { return pty.channel.RxCount > 100000; });
  stop = true;
  // Served meanwhile: the writer may be waiting for room in the kernel.
  EXPECT_TRUE(ServeUntil([&] { return stopped.load(); }));
  far.join();
  ASSERT_TRUE(flowing);
  ASSERT_TRUE(ServeUntil([&] { return !pty.port.Connected(); }));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].message, kLossMessage);
}

// Closing from inside a delivery would wait for the event thread, which waits
// for the delivery to end. The loss reaction therefore only asks for the
// close; it happens once the delivery has returned.
TEST_F(ChannelLossTest, TheCloseWaitsUntilTheDeliveryHasReturned) {
  bool connectedAfterReaction = false;
  pty.port.OnError = [&](toolkit::TComponent*, serial::TComErrors errors) {
    pty.channel.PortError(errors);
    connectedAfterReaction = pty.port.Connected();
  };
  farEnd.CloseMaster();
  ASSERT_TRUE(ServeUntil([&] { return !pty.port.Connected(); }));
  EXPECT_TRUE(connectedAfterReaction);
  EXPECT_EQ(shown.texts.size(), 1u);
}

TEST_F(ChannelLossTest, AChannelClosedBeforeTheDeferredCloseRanStaysClosedQuietly) {
  pty.port.OnError = [&](toolkit::TComponent*, serial::TComErrors errors) {
    // The user's click is waiting to be handled first.
    toolkit::MainUiQueue().Post([&] { pty.open.Click(); });
    pty.channel.PortError(errors);
  };
  farEnd.CloseMaster();
  ASSERT_TRUE(ServeUntil([&] { return !pty.port.Connected(); }));
  toolkit::MainUiQueue().ServePending();
  EXPECT_TRUE(shown.texts.empty());
}

TEST_F(ChannelLossTest, OtherLineErrorsLeaveTheChannelOpen) {
  pty.channel.PortError(serial::TComErrors{serial::leFrame, serial::leOverrun});
  toolkit::MainUiQueue().ServePending();
  EXPECT_TRUE(pty.port.Connected());
  EXPECT_TRUE(shown.texts.empty());
}

// A network port whose server goes away is lost as a device is, and asked
// again at doubling intervals until it answers: ser2net in front of a
// pseudo-terminal, killed while the channel is open and started again.
class ChannelNetworkLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok() && comm::testing::MakeRaw(device.master()));
    ASSERT_TRUE(server.ok()) << server.Log();
    net.port.SetPort(url);
    net.open.Click();
    ASSERT_TRUE(net.port.Connected());
    ASSERT_TRUE(device.WriteMaster({'a', 'b', 'c'}));
    ASSERT_TRUE(ServeUntil([&] { return net.channel.RxCount == 3; }));
    server.Kill();
    ASSERT_TRUE(ServeUntil([&] { return !net.port.Connected() && !shown.texts.empty(); }));
  }

  comm::testing::PtyPair device;
  comm::testing::Ser2net server{{{"rfc2217", device.slavePath()}}};
  const std::string url = server.Url("rfc2217");
  testing::ShownBoxes shown;
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& net = window[3];
};

TEST_F(ChannelNetworkLossTest, TheLossIsShownOnceAndTheServerAskedAgainUntilItAnswers) {
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].message, kLossMessage);
  // Not the "No such device." of a vanished adapter.
  EXPECT_EQ(shown.texts[0].detail,
            "Connection reset by peer. The port connects again by itself once the server answers, trying after 1 s "
            "and then at doubling intervals up to every 30 s.");
  EXPECT_EQ(net.open.Caption(), "Open " + url);
  ASSERT_TRUE(net.reconnect.Enabled());
  // Each refused try waits twice as long for the next, up to 30 s, quietly.
  for (int expected : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    EXPECT_EQ(net.reconnect.Interval(), expected);
    ASSERT_TRUE(net.reconnect.Elapse());
    EXPECT_FALSE(net.port.Connected());
  }
  toolkit::MainUiQueue().ServePending();
  EXPECT_EQ(shown.texts.size(), 1u);

  ASSERT_TRUE(server.Restart()) << server.Log();
  ASSERT_TRUE(net.reconnect.Elapse());
  ASSERT_TRUE(net.port.Connected());
  EXPECT_FALSE(net.reconnect.Enabled());
  EXPECT_EQ(net.open.Caption(), "Close " + url);
  ASSERT_TRUE(device.WriteMaster({'d'}));
  ASSERT_TRUE(ServeUntil([&] { return net.receive.Text() == "d"; }));
  EXPECT_EQ(shown.texts.size(), 1u);
}

TEST_F(ChannelNetworkLossTest, TheUsersClickOrAnotherPortEndsTheTries) {
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      // The server still refuses: the click's own open fails and says so.
      {"a click on Open", [&] { EXPECT_THROW(net.open.Click(), serial::EComPort); }},
      // The setup dialog's change, with the server back meanwhile.
      {"another port", [&] { net.port.SetPort("VCOM1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    net.port.SetPort(url);
    net.reconnect.SetInterval(1000);
    net.reconnect.SetEnabled(true);
    c.act();
    if (!server.ok()) {
      ASSERT_TRUE(server.Restart()) << server.Log();
    }
    net.reconnect.Elapse();
    EXPECT_FALSE(net.port.Connected());
    EXPECT_FALSE(net.reconnect.Enabled());
  }
  EXPECT_EQ(shown.texts.size(), 1u);
}

}  // namespace
}  // namespace app
