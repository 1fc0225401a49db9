// The LED driven through a real port on a virtual pair: the far end's DTR
// drives our DSR and DCD, its RTS our CTS; rings are pulsed at our end.
#include "controls/com_led.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/tests/new_virtual_pair.h"
#include "comm/virtual_ports.h"
#include "controls/tests/manual_timer.h"
#include "resources/embedded.h"
#include "toolkit/tests/serve_until.h"

namespace controls {
namespace {

using toolkit::testing::ServeUntil;

std::pair<std::string, std::string> NewPair() { return comm::testing::NewVirtualPair("VLED"); }

class ComLedTest : public ::testing::Test {
 protected:
  // The LED takes ownership of the timer, so the raw pointer is saved before the move. `ringTimer`
  // may be used only while `led` lives.
  ComLedTest() {
    auto timer = std::make_unique<testing::ManualTimer>();
    ringTimer = timer.get();
    led = std::make_unique<TComLed>(nullptr, std::move(timer));
    led->OnChange = [this](toolkit::TComponent* sender, TLedState state) {
      EXPECT_EQ(sender, led.get());
      EXPECT_EQ(led->State(), state) << "the state is stored before OnChange";
      changes.push_back(state);
    };
    std::tie(nameOurs, nameFar) = NewPair();
    port->SetPort(nameOurs);
    far.SetPort(nameFar);
  }
  // `changes` is declared last and would be destroyed first. Resetting here ends the LED and the
  // port while the vector that OnChange appends to still exists.
  ~ComLedTest() override {
    led.reset();
    port.reset();
  }
  bool WaitForChanges(std::size_t count) {
    // Waits for at least `count` reports, since more than one may arrive during a single wait.
    return ServeUntil([&] { return changes.size() >= count; });
  }

  std::string nameOurs, nameFar;
  std::unique_ptr<serial::TComPort> port = std::make_unique<serial::TComPort>(nullptr);
  serial::TComPort far{nullptr};
  testing::ManualTimer* ringTimer;
  std::unique_ptr<TComLed> led;
  std::vector<TLedState> changes;
};

TEST_F(ComLedTest, ANewLedIsOffWithTheDefaults) {
  EXPECT_EQ(led->State(), lsOff);
  EXPECT_EQ(led->LedSignal(), lsConn);
  EXPECT_EQ(led->Kind(), lkRedLight);
  EXPECT_EQ(led->RingDuration(), 1000);
  EXPECT_EQ(led->ComPort(), nullptr);
  EXPECT_FALSE(ringTimer->Enabled());
  EXPECT_TRUE(led->GlyphOn().Empty()) << "no bitmap is loaded before the first paint";
}

TEST_F(ComLedTest, WithoutAPortEveryWriteOfStateReachesOnChange) {
  // The second write of lsOn changes nothing but is reported all the same, so a handler must not
  // take a call as proof of a change.
  led->SetState(lsOn);
  led->SetState(lsOn);
  led->SetState(lsOff);
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn, lsOff}));
}

TEST_F(ComLedTest, WritingStateWithAPortIsRefusedWithCode19) {
  led->SetComPort(port.get());
  // Clears whatever assigning the port may have reported, so that the empty list below speaks only
  // of the refused write.
  changes.clear();
  try {
    led->SetState(lsOn);
    FAIL() << "no error";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), 19);
    EXPECT_STREQ(e.what(), "Cannot change led state if ComPort is selected");
  }
  EXPECT_EQ(led->State(), lsOff);
  EXPECT_TRUE(changes.empty());
}

// One modem signal and the way to drive it. `drive` gets both the far port and our port's name,
// because CTS and DSR follow the far end's lines while the carrier is set by name at our end. It
// is a plain function pointer, so the lambdas can't capture anything.
struct SignalCase {
  TComLedSignal signal;
  const char* name;
  // Raises or drops the line that the far end drives (or our carrier).
  void (*drive)(serial::TComPort& far, const std::string& ours, bool on);
};

class ComLedSignalTest : public ComLedTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ComLedSignalTest, FollowsItsSignalOnAndOffAndDropsWhenThePortCloses) {
  const SignalCase& c = GetParam();
  led->SetLedSignal(c.signal);
  led->SetComPort(port.get());
  far.OpenPort();
  port->OpenPort();
  ASSERT_TRUE(WaitForChanges(1)) << "opening reports the level";
  EXPECT_EQ(changes.back(), lsOff);
  changes.clear();
  c.drive(far, nameOurs, true);
  // changes.back() on an empty vector is undefined, and the list was just cleared, hence the test
  // for empty. The next two waits can do without it because a report is there by then.
  ASSERT_TRUE(ServeUntil([&] { return !changes.empty() && changes.back() == lsOn; }));
  EXPECT_EQ(led->State(), lsOn);
  c.drive(far, nameOurs, false);
  ASSERT_TRUE(ServeUntil([&] { return changes.back() == lsOff; }));
  // Raises the signal once more so that closing has a lit LED to put out. From the off state the
  // last check would prove little.
  c.drive(far, nameOurs, true);
  ASSERT_TRUE(ServeUntil([&] { return changes.back() == lsOn; }));
  changes.clear();
  port->ClosePort();
  // There is no wait here: the off report must have arrived by the time ClosePort returns.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), lsOff) << "closing reports the signal off";
  EXPECT_EQ(led->State(), lsOff);
  far.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ComLedSignalTest,
    ::testing::Values(
        SignalCase{lsCTS, "CTS", [](serial::TComPort& f, const std::string&, bool on) { f.SetRtsLine(on); }},
        SignalCase{lsDSR, "DSR", [](serial::TComPort& f, const std::string&, bool on) { f.SetDtrLine(on); }},
        SignalCase{lsRLSD, "RLSD",
                   [](serial::TComPort&, const std::string& ours, bool on) { comm::virt::SetCarrier(ours, on); }}),
    [](const ::testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

TEST_F(ComLedTest, AnOpenPortGivesItsLevelWhenAssignedAndNoneGivesOff) {
  led->SetLedSignal(lsCTS);
  far.OpenPort();
  port->OpenPort();
  far.SetRtsLine(true);
  // The far end's line takes effect at our end only after a while. Without this wait the LED could
  // read the old level when the port is assigned and report off.
  ASSERT_TRUE(ServeUntil([&] { return port->QueryModemSignals().Contains(serial::msCTS); }));
  led->SetComPort(port.get());
  EXPECT_EQ(changes, std::vector<TLedState>{lsOn});
  led->SetComPort(nullptr);
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
  port->ClosePort();
  changes.clear();
  led->SetComPort(port.get());  // closed: the state stays, nothing is called
  EXPECT_TRUE(changes.empty());
  far.ClosePort();
}

TEST_F(ComLedTest, ConnectionFollowsOpenAndClose) {
  // A new LED watches lsConn, so no signal has to be chosen. The checks follow each call directly,
  // which means that OpenPort and ClosePort report the connection before they return.
  led->SetComPort(port.get());
  port->OpenPort();
  EXPECT_EQ(changes, std::vector<TLedState>{lsOn});
  port->ClosePort();
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

TEST_F(ComLedTest, ARingLightsForRingDurationAndFurtherRingsDoNotExtendIt) {
  led->SetLedSignal(lsRing);
  led->SetComPort(port.get());
  port->OpenPort();
  // Drops anything reported on opening, so the counts below start from the first ring.
  changes.clear();
  ASSERT_TRUE(comm::virt::PulseRing(nameOurs));
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(led->State(), lsOn);
  EXPECT_TRUE(ringTimer->Enabled());
  EXPECT_EQ(ringTimer->Interval(), 1000);
  ASSERT_TRUE(comm::virt::PulseRing(nameOurs));
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn})) << "a second ring reports on again";
  // The count of starts tells the two cases apart: a restart would leave the timer just as
  // enabled, but with 2 starts.
  EXPECT_EQ(ringTimer->Starts(), 1) << "but does not restart the period";
  // The manual timer ends the period at once, so the test doesn't spend the 1000 ms.
  ringTimer->Elapse();
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn, lsOff}));
  EXPECT_FALSE(ringTimer->Enabled());
  port->ClosePort();
}

TEST_F(ComLedTest, RingDurationZeroKeepsTheLampLit) {
  // A duration of 0 means no end to the period: even when the timer is told to elapse, the lamp
  // stays on. It is found off again once the port is closed and taken away.
  led->SetRingDuration(0);
  led->SetLedSignal(lsRing);
  led->SetComPort(port.get());
  port->OpenPort();
  ASSERT_TRUE(comm::virt::PulseRing(nameOurs));
  ASSERT_TRUE(ServeUntil([&] { return led->State() == lsOn; }));
  ringTimer->Elapse();
  EXPECT_EQ(led->State(), lsOn);
  port->ClosePort();
  led->SetComPort(nullptr);
  EXPECT_EQ(led->State(), lsOff);
}

TEST_F(ComLedTest, ChangingTheSignalKeepsTheStateUntilTheNextReport) {
  led->SetLedSignal(lsCTS);
  far.OpenPort();
  port->OpenPort();
  led->SetComPort(port.get());
  far.SetRtsLine(true);
  ASSERT_TRUE(ServeUntil([&] { return led->State() == lsOn; }));
  // Switching moves the link's callback from CTS to DSR but asks for no new level, so the LED
  // still shows the last CTS report.
  led->SetLedSignal(lsDSR);
  EXPECT_EQ(led->State(), lsOn);
  EXPECT_FALSE(static_cast<bool>(led->Link().CTSNotify));
  EXPECT_TRUE(static_cast<bool>(led->Link().DSRNotify));
  // RTS stays raised all the while, so the off awaited below comes from DSR. The line goes up
  // first because dropping a line that is already low would give no change to report.
  far.SetDtrLine(true);
  far.SetDtrLine(false);
  ASSERT_TRUE(ServeUntil([&] { return led->State() == lsOff; }));
  port->ClosePort();
  far.ClosePort();
}

TEST_F(ComLedTest, TransmitAndReceiveActivity) {
  led->SetLedSignal(lsTx);
  led->SetComPort(port.get());
  far.OpenPort();
  port->OpenPort();
  changes.clear();
  // A single byte is enough for both reports, the write and the empty transmit buffer.
  port->WriteText("x");
  ASSERT_TRUE(ServeUntil([&] { return changes.size() >= 2; }));
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff})) << "on at the write, off at transmit-empty";
  led->SetLedSignal(lsRx);
  changes.clear();
  std::string got;
  // The handler has to read the bytes, or they would go on waiting and the off report wouldn't
  // come. It holds `got` by reference, and the port is closed before that string goes out of
  // scope.
  port->OnRxChar = [&](toolkit::TComponent*, std::int32_t count) { port->ReadText(got, count); };
  far.WriteText("y");
  ASSERT_TRUE(ServeUntil([&] { return changes.size() >= 2; }));
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff})) << "on while bytes wait, off once read";
  port->ClosePort();
  far.ClosePort();
}

TEST_F(ComLedTest, ThePortGoingFirstLeavesTheLedOffWithoutAPort) {
  led->SetLedSignal(lsDSR);
  led->SetComPort(port.get());
  port->OpenPort();
  changes.clear();
  // Destroys the port while it is open and still assigned. The LED has to forget its pointer and
  // go dark in the course of this call, as nothing is waited for afterwards.
  port.reset();
  EXPECT_EQ(led->ComPort(), nullptr);
  EXPECT_EQ(led->State(), lsOff);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), lsOff);
}

TEST_F(ComLedTest, DestroyingTheLedDetachesItsLinkWithoutCallingOnChange) {
  led->SetComPort(port.get());
  changes.clear();
  // Taking the LED off the port is silent here, unlike SetComPort(nullptr), which reports off. The
  // open and close that follow would run into the dead LED's callbacks if its link were still
  // registered.
  led.reset();
  EXPECT_TRUE(changes.empty());
  port->OpenPort();  // no link of a dead LED is called
  port->ClosePort();
}

TEST_F(ComLedTest, PaintingLoadsTheKindAndADisabledLedShowsGlyphOff) {
  led->SetState(lsOn);
  LedPaint paint = led->Paint(0, 0, 25, 25);
  ASSERT_NE(paint.glyph, nullptr);
  EXPECT_EQ(paint.glyph, &led->GlyphOn());
  // Centred: (25 - 15) / 2 = 5 in both directions.
  EXPECT_EQ(paint.x, 5);
  EXPECT_EQ(paint.y, 5);
  // Only the picture changes: the state was set to on and is not written again, yet Paint hands
  // out the off glyph.
  led->SetEnabled(false);
  EXPECT_EQ(led->Paint(0, 0, 25, 25).glyph, &led->GlyphOff());
  // A glyph larger than the control sits at the top-left corner.
  paint = led->Paint(3, 4, 10, 10);
  // The last two arguments are the right and bottom edges, so the area is 7 x 6. Centring a 15 x
  // 15 glyph in it would give a negative offset, (7 - 15) / 2 = -4, and the corner is used
  // instead.
  EXPECT_EQ(paint.x, 3);
  EXPECT_EQ(paint.y, 4);
}

TEST_F(ComLedTest, KindsLoadTheirGlyphsAndCustomGlyphsAreTakenOnlyForLkCustom) {
  // Choosing a kind makes its glyphs available without a paint, as the pixel read next shows.
  led->SetKind(lkGreenLight);
  EXPECT_EQ(led->GlyphOn().Pixel(7, 7), 0x00FF00u);
  TBitmap mine;
  mine.LoadFromBmp(resources::Find("LEDBLUEON"));
  led->SetGlyphOn(mine);
  EXPECT_EQ(led->GlyphOn().Pixel(7, 7), 0x00FF00u) << "ignored for a built-in kind";
  led->SetKind(lkCustom);
  EXPECT_EQ(led->GlyphOn().Pixel(7, 7), 0x00FF00u) << "lkCustom keeps the previous kind's glyphs";
  // The same call that was ignored above now takes effect, since the kind is lkCustom.
  led->SetGlyphOn(mine);
  EXPECT_EQ(led->GlyphOn().Pixel(7, 7), 0x0000FFu);
  // SetGlyphOn works on the caller's bitmap too: `mine` itself comes back with both transparency
  // settings on.
  EXPECT_TRUE(mine.Transparent());
  EXPECT_TRUE(mine.AutoTransparentColor());
  // An index beyond the on and off glyphs gives null and doesn't throw, so callers have to check
  // the result.
  EXPECT_EQ(led->Glyph(2), nullptr);
}

}  // namespace
}  // namespace controls
