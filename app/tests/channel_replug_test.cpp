// A virtual port unplugged and plugged back under a channel, end to end: the
// port reports the loss, the component's device watch the return, and the
// channel opens the port again by itself. Each test has a pair of its own,
// channel 1 on one end and channel 2 on the other, so a renamed end disturbs
// nobody.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/tests/channel_rig.h"
#include "app/tests/shown_boxes.h"
#include "comm/virtual_ports.h"
#include "serial/com_error.h"
#include "serial/device_watch.h"

namespace app {
namespace {

using DeviceNotice = serial::TDeviceNotice;
using testing::ChannelRig;
using testing::EntriesOf;
using testing::Journal;
using testing::ServeUntil;

const char* const kWaitingDetail = "No such device. The port opens again by itself when the device returns.";

class ChannelReplugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    near = FreshPair();
    far = near + "b";
    one.port.SetPort(near);
    two.port.SetPort(far);
    one.port.SetBaudRate(serial::br57600);
    one.port.SetStopBits(serial::sbTwoStopBits);
    one.port.Parity().SetBits(serial::prOdd);
    one.open.Click();
    two.open.Click();
    ASSERT_TRUE(one.port.Connected() && two.port.Connected());
  }
  // Names a new pair "<name>" - "<name>b".
  static std::string FreshPair() {
    static int pairs = 0;
    const std::string name = "REPLUG" + std::to_string(++pairs);
    EXPECT_TRUE(comm::virt::CreatePair(name, name + "b"));
    return name;
  }
  bool LossShown(std::size_t losses = 1) {
    return ServeUntil([&] { return !one.port.Connected() && shown.texts.size() == losses; });
  }
  // Every notice of what happened so far has been dealt with: a marker
  // pair's return, told after them, has reached the channels.
  void SettleNotices() {
    const std::string marker = FreshPair();
    ASSERT_TRUE(comm::virt::Unplug(marker) && comm::virt::PlugBack(marker));
    ASSERT_TRUE(ServeUntil([&] { return lastAdded == marker; }));
    toolkit::MainUiQueue().ServePending();
  }
  std::size_t Opens() const { return Count(EntriesOf(journal, "open"), "open Color clLime"); }
  static std::size_t Count(const Journal& entries, const std::string& entry) {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
  }

  std::string near, far;
  Journal journal;
  testing::ShownBoxes shown;
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& one = window[1];
  ChannelRig& two = window[2];
  std::string lastAdded;
  serial::TDeviceWatch watched{[this](const DeviceNotice& notice) {
    if (notice.action == DeviceNotice::Action::kAdded) lastAdded = notice.port;
    for (int n = 1; n <= 3; ++n) window[n].channel.DeviceChange(notice);
  }};
};

TEST_F(ChannelReplugTest, PluggedBackItOpensAgainWithTheSameSettingsAndBothReactions) {
  one.JournalTo(journal);
  ASSERT_TRUE(comm::virt::Unplug(near));
  ASSERT_TRUE(LossShown());
  EXPECT_EQ(shown.texts[0].detail, kWaitingDetail);
  ASSERT_TRUE(comm::virt::PlugBack(near));
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(EntriesOf(journal, "open"), (Journal{"open Caption Open " + near, "open Color clBtnFace",
                                                 "open Caption Close " + near, "open Color clLime"}));
  EXPECT_EQ(one.port.BaudRate(), serial::br57600);
  EXPECT_EQ(one.port.StopBits(), serial::sbTwoStopBits);
  EXPECT_EQ(one.port.Parity().Bits(), serial::prOdd);
  // The line works both ways as before.
  ASSERT_TRUE(one.TypeEach("x"));
  ASSERT_TRUE(ServeUntil([&] { return two.receive.Text() == "x"; }));
  ASSERT_TRUE(two.TypeEach("y"));
  ASSERT_TRUE(ServeUntil([&] { return one.receive.Text() == "y"; }));
  EXPECT_EQ(shown.texts.size(), 1u);
}

TEST_F(ChannelReplugTest, PluggedBackUnderAnotherNameItOpensUnderThatName) {
  ASSERT_TRUE(comm::virt::Unplug(near));
  ASSERT_TRUE(LossShown());
  const std::string renamed = near + "x";
  ASSERT_TRUE(comm::virt::PlugBack(near, renamed));
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(one.port.Port(), renamed);
  EXPECT_EQ(one.open.Caption(), "Close " + renamed);
  ASSERT_TRUE(one.TypeEach("z"));
  ASSERT_TRUE(ServeUntil([&] { return two.receive.Text() == "z"; }));
}

TEST_F(ChannelReplugTest, AChannelTheUserClosedStaysClosed) {
  ASSERT_TRUE(comm::virt::Unplug(near));
  ASSERT_TRUE(LossShown());
  // Tried while the device was away, in vain, and shown.
  EXPECT_THROW(one.open.Click(), serial::EComPort);
  ASSERT_TRUE(comm::virt::PlugBack(near));
  SettleNotices();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(one.open.Caption(), "Open " + near);
}

TEST_F(ChannelReplugTest, TwoQuickCyclesEndOpenOnTheDeviceOnce) {
  one.JournalTo(journal);
  ASSERT_TRUE(comm::virt::Unplug(near) && comm::virt::PlugBack(near));
  ASSERT_TRUE(comm::virt::Unplug(near) && comm::virt::PlugBack(near));
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected() && !shown.texts.empty(); }));
  SettleNotices();
  EXPECT_TRUE(one.port.Connected());
  EXPECT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(Opens(), 1u);
  ASSERT_TRUE(one.TypeEach("q"));
  ASSERT_TRUE(ServeUntil([&] { return two.receive.Text() == "q"; }));
}

TEST_F(ChannelReplugTest, TwoQuickCyclesEndingUnpluggedEndClosed) {
  ASSERT_TRUE(comm::virt::Unplug(near) && comm::virt::PlugBack(near));
  ASSERT_TRUE(comm::virt::Unplug(near));
  ASSERT_TRUE(LossShown());
  SettleNotices();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(shown.texts.size(), 1u);
  // Still awaited.
  ASSERT_TRUE(comm::virt::PlugBack(near));
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
}

// The far end writes on through the unplug and the plug-back: the port opened
// again while bytes pour in takes them in.
TEST_F(ChannelReplugTest, UnpluggedDuringATransferTheLossIsShownOnceAndItOpensOnce) {
  one.JournalTo(journal);
  std::atomic<bool> stop{false}, stopped{false};
  std::thread writer([&] {
    const std::string chunk(64, 'w');
    try {
      while (!stop) two.port.WriteText(chunk);
    } catch (const serial::EComPort&) {
    }
    stopped = true;
    toolkit::MainUiQueue().Wake();
  });
  const bool flowing = ServeUntil([&] { return one.channel.RxCount > 4096; });
  const bool unplugged = comm::virt::Unplug(near);
  const bool lost = unplugged && LossShown();
  const bool pluggedBack = lost && comm::virt::PlugBack(near);
  const bool reopened = pluggedBack && ServeUntil([&] { return one.port.Connected(); });
  // Counted afresh since the open.
  const bool flowingAgain = reopened && ServeUntil([&] { return one.channel.RxCount > 4096; });
  stop = true;
  EXPECT_TRUE(ServeUntil([&] { return stopped.load(); }));
  writer.join();
  ASSERT_TRUE(flowing && unplugged && lost && pluggedBack && reopened && flowingAgain);
  SettleNotices();
  EXPECT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(Opens(), 1u);
  // Towards the far end, whose receive box no late byte of the flood reaches.
  ASSERT_TRUE(one.TypeEach("k"));
  ASSERT_TRUE(ServeUntil([&] { return two.receive.Text() == "k"; }));
}

}  // namespace
}  // namespace app
