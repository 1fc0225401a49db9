// Opening and closing a channel, its DTR and RTS panels and the four signal
// panels, on the virtual pairs VCOM1-VCOM2 and VCOM3-VCOM4.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/channel_rig.h"
#include "comm/device_api.h"
#include "comm/virtual_ports.h"
#include "serial/com_error.h"

namespace app {
namespace {

using testing::ChannelRig;
using testing::Journal;
using testing::ServeUntil;

class ChannelConnectionTest : public ::testing::Test {
 protected:
  Journal journal;  // outlives the controls that write to it
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  // The rigs are references into window, so window has to be declared before them.
  ChannelRig& one = window[1];
  ChannelRig& two = window[2];
};

TEST_F(ChannelConnectionTest, OpeningShowsTheConnectionAndThenTheLevelsFound) {
  one.open.Click();
  one.dtr.Click();  // the far end's DSR and DCD are high before it opens
  two.JournalTo(journal);
  two.open.Click();
  // The channel shows itself open before it lights the input panels. Channel 1 never raised RTS,
  // so no cts entry follows the other two.
  EXPECT_EQ(journal, (Journal{"open Caption Close VCOM2", "open Color clLime", "send Enabled 1", "send ReadOnly 0",
                              "dsr Color clRed", "dcd Color clRed"}));
}

TEST_F(ChannelConnectionTest, ClosingResetsTheChannelInOrderAndKeepsTheOutputPanels) {
  one.open.Click();
  two.open.Click();
  one.dtr.Click();
  one.rts.Click();
  two.dtr.Click();
  // Lit input panels, text in the boxes, a running interval and counters above zero are all set up
  // first, so that each reset below has something to undo.
  ASSERT_TRUE(ServeUntil([&] { return two.cts.Color() == clRed && two.dcd.Color() == clRed; }));
  ASSERT_TRUE(two.send.Type("hi"));
  two.interval.Click();
  ASSERT_TRUE(ServeUntil([&] { return one.channel.RxCount == 2; }));
  ASSERT_TRUE(one.send.Type("yo"));
  ASSERT_TRUE(ServeUntil([&] { return two.channel.RxCount == 2; }));

  two.JournalTo(journal);
  two.open.Click();
  // The input panels go dark first, then come the button, the boxes, interval sending and the
  // counters. There is no dtr entry: that panel stays lime although the port is closed.
  EXPECT_EQ(journal, (Journal{"cts Color clBtnFace", "dsr Color clBtnFace", "dcd Color clBtnFace",
                              "open Caption Open VCOM2", "open Color clBtnFace", "send Enabled 0", "send Text ",
                              "receive Text ", "interval Color clBtnFace", "timer Enabled 0", "rxCount Text 0",
                              "txCount Text 0"}));
  EXPECT_FALSE(two.channel.IntervalOn);
  EXPECT_EQ(two.channel.TxCount, 0);
  EXPECT_EQ(two.dtr.Color(), clLime);
  // The other channels keep what they show.
  EXPECT_EQ(one.send.Text(), "yo");
  EXPECT_EQ(one.rxCount.Text(), "2");
  EXPECT_EQ(one.txCount.Text(), "2");
}

TEST_F(ChannelConnectionTest, OpeningAMissingDeviceChangesNothing) {
  ChannelRig& three = window[3];
  three.port.SetPort("COM1");
  three.open.SetCaption("Open COM1");
  // FAIL returns from the test, so the checks after the handler run only once the open has thrown.
  // None of the controls may then be left showing an open channel.
  try {
    three.open.Click();
    FAIL() << "COM1 opened";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), serial::ecOpen);
    EXPECT_EQ(e.SystemError(), 2);
  }
  EXPECT_EQ(three.open.Caption(), "Open COM1");
  EXPECT_EQ(three.open.Color(), clBtnFace);
  EXPECT_FALSE(three.send.Enabled());
}

TEST_F(ChannelConnectionTest, DtrLightsTheFarDsrAndDcdAndRtsItsCts) {
  one.open.Click();
  two.open.Click();
  one.dtr.Click();
  EXPECT_EQ(one.dtr.Color(), clLime);
  // The far side follows through served events, so its colours are awaited; the clicked panel
  // changes within the click and is checked at once.
  ASSERT_TRUE(ServeUntil([&] { return two.dsr.Color() == clRed && two.dcd.Color() == clRed; }));
  EXPECT_EQ(two.cts.Color(), clBtnFace);
  one.rts.Click();
  EXPECT_EQ(one.rts.Color(), clLime);
  ASSERT_TRUE(ServeUntil([&] { return two.cts.Color() == clRed; }));
  one.dtr.Click();
  EXPECT_EQ(one.dtr.Color(), clBtnFace);
  ASSERT_TRUE(ServeUntil([&] { return two.dsr.Color() == clBtnFace && two.dcd.Color() == clBtnFace; }));
  // Lowering DTR must leave CTS lit, since that one follows RTS alone.
  EXPECT_EQ(two.cts.Color(), clRed);
  // Nothing of it on the own side.
  EXPECT_EQ(one.dsr.Color(), clBtnFace);
  EXPECT_EQ(one.cts.Color(), clBtnFace);
}

TEST_F(ChannelConnectionTest, TheDtrPanelOutlivesAReopenAndTheNextClickDropsTheLine) {
  two.open.Click();
  one.open.Click();
  one.dtr.Click();
  ASSERT_TRUE(ServeUntil([&] { return two.dsr.Color() == clRed; }));
  one.open.Click();
  ASSERT_TRUE(ServeUntil([&] { return two.dsr.Color() == clBtnFace; }));  // a closed port drops it
  one.open.Click();
  EXPECT_EQ(one.dtr.Color(), clLime);
  // The panel's colour decides which way a click goes: still lime after the reopen, it turns dark
  // and the line ends up low.
  one.dtr.Click();
  EXPECT_EQ(one.dtr.Color(), clBtnFace);
  // Asks the port for the level directly instead of waiting for an event to reach the panel.
  EXPECT_FALSE(two.port.QueryModemSignals().Contains(serial::msDSR));
}

TEST_F(ChannelConnectionTest, ClicksOnAClosedChannelChangeNothing) {
  one.JournalTo(journal);
  one.dtr.Click();
  one.rts.Click();
  one.dsr.Click();
  one.interval.Click();
  one.send.SetText("x");  // set by the program: its change finds the port closed
  // The one entry comes from the test's own SetText; a click that had changed a journalled control
  // would have added another.
  EXPECT_EQ(journal, Journal{"send Text x"});
}

TEST_F(ChannelConnectionTest, ARingLightsRingForTheRingDurationAndIsNotExtended) {
  two.open.Click();
  ASSERT_TRUE(comm::virt::PulseRing("VCOM2"));
  ASSERT_TRUE(ServeUntil([&] { return two.ring.Color() == clRed; }));
  EXPECT_TRUE(two.leds.ringTimer->Enabled());
  ASSERT_TRUE(comm::virt::PulseRing("VCOM2"));
  // Waits for the count, because the panel is already red and cannot show that the second ring has
  // arrived.
  ASSERT_TRUE(ServeUntil([&] { return two.leds.rings == 2; }));
  EXPECT_EQ(two.ring.Color(), clRed);
  // One start for two rings: a ring that comes while the panel is lit is counted but does not
  // begin the duration again. Elapse then ends it by hand.
  EXPECT_EQ(two.leds.ringTimer->Starts(), 1);
  ASSERT_TRUE(two.leds.ringTimer->Elapse());
  EXPECT_EQ(two.ring.Color(), clBtnFace);
  EXPECT_EQ(one.ring.Color(), clBtnFace);
}

// Refuses the line and purge calls, as a device that rejects them would.
class RefusingDevice : public comm::DeviceApi {
 public:
  // Failure follows the Win32 convention of a false result plus a last error. With both flags off,
  // calls go through to the base class unchanged.
  comm::BOOL EscapeCommFunction(comm::HANDLE h, comm::DWORD fn) override {
    if (refuseLines) {
      comm::SetLastError(comm::ERROR_GEN_FAILURE);
      return false;
    }
    return DeviceApi::EscapeCommFunction(h, fn);
  }
  comm::BOOL PurgeComm(comm::HANDLE h, comm::DWORD flags) override {
    // Only purges that abort transmission are refused; other purges still reach the base class.
    if (refusePurge && (flags & comm::PURGE_TXABORT)) {
      comm::SetLastError(comm::ERROR_GEN_FAILURE);
      return false;
    }
    return DeviceApi::PurgeComm(h, flags);
  }
  bool refuseLines = false;
  bool refusePurge = false;
};

TEST_F(ChannelConnectionTest, ARefusedLineKeepsThePanelColourItWasJustGiven) {
  RefusingDevice device;
  device.refuseLines = true;
  one.port.SetDevice(device);
  one.open.Click();
  EXPECT_THROW(one.dtr.Click(), serial::EComPort);
  // The colour is set before the line call and the exception does not take it back.
  EXPECT_EQ(one.dtr.Color(), clLime);
  EXPECT_THROW(one.rts.Click(), serial::EComPort);
  EXPECT_EQ(one.rts.Color(), clLime);
  // Closes the port while device still exists: it is a local and is destroyed before the fixture's
  // window, whose port uses it.
  one.open.Click();
}

TEST_F(ChannelConnectionTest, AFailedCloseLeavesTheOpenStateWithTheInputPanelsDark) {
  RefusingDevice device;
  two.port.SetDevice(device);
  one.open.Click();
  two.open.Click();
  one.dtr.Click();
  ASSERT_TRUE(ServeUntil([&] { return two.dsr.Color() == clRed; }));
  // Switched on only now, so that the refusal meets the close and not the opening above.
  device.refusePurge = true;
  EXPECT_THROW(two.open.Click(), serial::EComPort);
  EXPECT_TRUE(two.port.Connected());
  EXPECT_EQ(two.open.Caption(), "Close VCOM2");
  EXPECT_EQ(two.open.Color(), clLime);
  // The input panels are reset before the port is closed, the button only afterwards. An exception
  // in between therefore leaves dark panels beside an open caption, and a second click can try the
  // close again.
  EXPECT_EQ(two.dsr.Color(), clBtnFace);
  EXPECT_EQ(two.dcd.Color(), clBtnFace);
  device.refusePurge = false;
  two.open.Click();
  EXPECT_EQ(two.open.Caption(), "Open VCOM2");
}

}  // namespace
}  // namespace app
