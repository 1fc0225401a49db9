// A device that vanishes while its channel is open (the far end of a kernel
// pseudo-terminal closed, a network port's server gone), and why the
// channel's close waits until the delivery that reported the loss has
// returned.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

// A network port whose server goes away is lost as a device is: ser2net in
// front of a pseudo-terminal, killed while the channel is open.
TEST(ChannelNetworkLossTest, AServerThatDiesIsALossShownOnce) {
  comm::testing::PtyPair device;
  ASSERT_TRUE(device.ok() && comm::testing::MakeRaw(device.master()));
  comm::testing::Ser2net server({{"rfc2217", device.slavePath()}});
  ASSERT_TRUE(server.ok()) << server.Log();
  testing::ShownBoxes shown;
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& net = window[3];
  net.port.SetPort(server.Url("rfc2217"));
  net.open.Click();
  ASSERT_TRUE(net.port.Connected());
  ASSERT_TRUE(device.WriteMaster({'a', 'b', 'c'}));
  ASSERT_TRUE(ServeUntil([&] { return net.channel.RxCount == 3; }));
  server.Kill();
  ASSERT_TRUE(ServeUntil([&] { return !net.port.Connected() && !shown.texts.empty(); }));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].message, kLossMessage);
  // Not the "No such device." of a vanished adapter.
  EXPECT_EQ(shown.texts[0].detail, "Connection reset by peer.");
  toolkit::MainUiQueue().ServePending();
  EXPECT_EQ(shown.texts.size(), 1u);
}

}  // namespace
}  // namespace app
