// A device that vanished and comes back, told to the channels by hand-built
// notices: the channel opens it again by itself, once, with its settings, or
// stays closed when the user has taken over meanwhile. The devices are the
// virtual ports; which of them are "there" and what they identify as is the
// test's own lookup, so the loss is reported by hand as the port reports it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/returning_device.h"
#include "app/tests/channel_rig.h"
#include "app/tests/shown_boxes.h"
#include "comm/tests/pty_pair.h"
#include "serial/com_error.h"

namespace app {
namespace {

using DeviceIdentity = serial::TDeviceIdentity;
using DeviceNotice = serial::TDeviceNotice;
using testing::ChannelRig;
using testing::EntriesOf;
using testing::Journal;
using testing::ServeUntil;
using testing::ShownBoxes;

const DeviceIdentity kAdapter{"0403", "6001", "A10K1B2C", "00"};
const DeviceIdentity kOtherAdapter{"0403", "6001", "A10K1B2D", "00"};
const char* const kLossMessage = "ReadFile function failed (win error code: 1167).";
const char* const kWaitingDetail = "No such device. The port opens again by itself when the device returns.";

// The devices there now, by name, each with its identity (empty for none).
class FakeDevices final : public DeviceLookup {
 public:
  DeviceIdentity Identify(const std::string& port) const override {
    const auto it = there.find(port);
    return it == there.end() ? DeviceIdentity{} : it->second;
  }
  std::vector<std::string> ListedPorts() const override {
    std::vector<std::string> names;
    for (const auto& entry : there) names.push_back(entry.first);
    return names;
  }

  std::map<std::string, DeviceIdentity> there;
};

DeviceNotice Added(const std::string& port, const DeviceIdentity& identity) {
  return {DeviceNotice::Action::kAdded, port, identity};
}

// Channel 1 open on VCOM1, an adapter with an identity, with settings of its
// own; channel 2 (VCOM2) is its partner.
class ChannelReturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devices.there = {{"VCOM1", kAdapter}, {"VCOM2", {}}, {"VCOM3", {}}, {"VCOM4", {}}};
    for (int n = 1; n <= 3; ++n) window[n].channel.UseDevices(devices);
    one.port.SetBaudRate(serial::br19200);
    one.port.SetDataBits(serial::dbSeven);
    one.port.Parity().SetBits(serial::prEven);
    one.open.Click();
    ASSERT_TRUE(one.port.Connected());
  }
  // The device goes, as the port reports it; true once the channel shows it.
  bool Pull(ChannelRig& rig) {
    devices.there.erase(rig.port.Port());
    ReportLoss(rig);
    return ServeUntil([&] { return !rig.port.Connected() && !shown.texts.empty(); });
  }
  static void ReportLoss(ChannelRig& rig) { rig.channel.PortError(serial::TComErrors{serial::leDeviceIo}); }
  // The device is there again under `port`, and every channel is told.
  void Return(const std::string& port, const DeviceIdentity& identity) {
    devices.there[port] = identity;
    Notify(Added(port, identity));
  }
  void Notify(const DeviceNotice& notice) {
    for (int n = 1; n <= 3; ++n) window[n].channel.DeviceChange(notice);
  }
  // Whatever the notices asked for has run.
  static void Settle() { toolkit::MainUiQueue().ServePending(); }

  Journal journal;
  FakeDevices devices;
  ShownBoxes shown;
  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& one = window[1];
  ChannelRig& two = window[2];
};

TEST_F(ChannelReturnTest, TheReturnedDeviceOpensAgainWithItsSettingsAndBothReactions) {
  one.JournalTo(journal);
  ASSERT_TRUE(Pull(one));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].message, kLossMessage);
  EXPECT_EQ(shown.texts[0].detail, kWaitingDetail);
  Return("VCOM1", kAdapter);
  EXPECT_FALSE(one.port.Connected()) << "opened inside the notice";
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(EntriesOf(journal, "open"), (Journal{"open Caption Open VCOM1", "open Color clBtnFace", "open Caption Close VCOM1",
                                         "open Color clLime"}));
  EXPECT_EQ(one.port.BaudRate(), serial::br19200);
  EXPECT_EQ(one.port.DataBits(), serial::dbSeven);
  EXPECT_EQ(one.port.Parity().Bits(), serial::prEven);
  EXPECT_TRUE(one.send.Enabled());
  EXPECT_EQ(shown.texts.size(), 1u);
  // It works as before: typing crosses over.
  two.open.Click();
  ASSERT_TRUE(one.TypeEach("x"));
  ASSERT_TRUE(ServeUntil([&] { return two.receive.Text() == "x"; }));
}

struct ReturnCase {
  const char* what;
  std::map<std::string, DeviceIdentity> thereAlso;  // beside the returned device
  const char* returnsAs;
  DeviceIdentity identity;
  const char* opensAs;  // empty: stays closed
};

class ChannelReturnNameTest : public ChannelReturnTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ChannelReturnNameTest, TheDeviceIsKnownByItsIdentityUnderWhateverName) {
  const ReturnCase& c = GetParam();
  ASSERT_TRUE(Pull(one));
  for (const auto& [name, identity] : c.thereAlso) devices.there[name] = identity;
  Return(c.returnsAs, c.identity);
  Settle();
  const std::string opensAs = c.opensAs;
  if (opensAs.empty()) {
    EXPECT_FALSE(one.port.Connected());
    EXPECT_EQ(one.open.Caption(), "Open VCOM1");
    return;
  }
  ASSERT_TRUE(one.port.Connected());
  EXPECT_EQ(one.port.Port(), opensAs);
  EXPECT_EQ(one.open.Caption(), "Close " + opensAs);
  EXPECT_EQ(shown.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChannelReturnNameTest,
    ::testing::Values(ReturnCase{"SameName", {}, "VCOM1", kAdapter, "VCOM1"},
                      ReturnCase{"AnotherName", {}, "VCOM3", kAdapter, "VCOM3"},
                      // As a /dev/serial/by-id path does once it is there again.
                      ReturnCase{"TheNameOpenedLastNamesItAgain", {{"VCOM1", kAdapter}}, "VCOM3", kAdapter, "VCOM1"},
                      ReturnCase{"AnotherAdapterOfTheSameKind", {}, "VCOM1", kOtherAdapter, ""},
                      ReturnCase{"AnIdentityLessDeviceUnderTheSameName", {}, "VCOM1", {}, ""}),
    [](const auto& row) { return std::string(row.param.what); });

TEST_F(ChannelReturnTest, ADeviceWithoutIdentityIsKnownByItsName) {
  ChannelRig& three = window[3];
  three.port.SetPort("VCOM4");
  three.open.Click();
  ASSERT_TRUE(Pull(three));
  EXPECT_EQ(shown.texts.back().detail, kWaitingDetail);
  Return("VCOM2", {});
  Settle();
  EXPECT_FALSE(three.port.Connected());
  // The name as the notice spells it, opened as the user spelled it.
  Notify(Added("/dev/VCOM4", {}));
  devices.there["VCOM4"] = {};
  ASSERT_TRUE(ServeUntil([&] { return three.port.Connected(); }));
  EXPECT_EQ(three.port.Port(), "VCOM4");
}

// Channel 2's device (VCOM2, without identity) can be recognised when it
// returns only by its name in the list, and only a device watch would tell.
struct NotAwaitedCase {
  const char* what;
  bool listed;
  bool watched;
};

class ChannelNotAwaitedTest : public ChannelReturnTest, public ::testing::WithParamInterface<NotAwaitedCase> {};

TEST_P(ChannelNotAwaitedTest, TheLossPromisesNoReturnAndNoneOpens) {
  if (!GetParam().listed) devices.there.erase("VCOM2");
  two.channel.SetDevicesWatched(GetParam().watched);
  two.open.Click();
  ASSERT_TRUE(Pull(two));
  EXPECT_EQ(shown.texts.back().detail, "No such device.");
  Return("VCOM2", {});
  Settle();
  EXPECT_FALSE(two.port.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ChannelNotAwaitedTest,
    // Neither identified nor listed: a pseudo-terminal, whose name is never announced.
    ::testing::Values(NotAwaitedCase{"Unrecognisable", false, true},
                      // The window could not make its device watch.
                      NotAwaitedCase{"NoDeviceWatch", true, false}),
    [](const auto& row) { return std::string(row.param.what); });

// The user took over between the loss and the return.
struct TakeOver {
  const char* what;
  void (*act)(ChannelRig&);
};

class ChannelTakenOverTest : public ChannelReturnTest, public ::testing::WithParamInterface<TakeOver> {};

TEST_P(ChannelTakenOverTest, TheChannelStaysClosed) {
  ASSERT_TRUE(Pull(one));
  GetParam().act(one);
  ASSERT_FALSE(one.port.Connected());
  const std::string name = one.port.Port();
  Return(name, kAdapter);
  Return("VCOM1", kAdapter);
  Settle();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(one.port.Port(), name);
  EXPECT_EQ(shown.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Users, ChannelTakenOverTest,
    ::testing::Values(
        // Opened by hand and closed again.
        TakeOver{"OpenedAndClosed",
                 [](ChannelRig& rig) {
                   rig.open.Click();
                   rig.open.Click();
                 }},
        // Tried to open it while it was away.
        TakeOver{"ClickedOpenInVain",
                 [](ChannelRig& rig) {
                   rig.port.SetPort("VCOM9");
                   EXPECT_THROW(rig.open.Click(), serial::EComPort);
                   rig.port.SetPort("VCOM1");
                 }},
        // Another port picked in the setup dialog.
        TakeOver{"Renamed", [](ChannelRig& rig) { rig.port.SetPort("VCOM3"); }}),
    [](const auto& row) { return std::string(row.param.what); });

TEST_F(ChannelReturnTest, AChannelClosedByTheUserBeforeTheLossWasDealtWithIsNotReopened) {
  toolkit::MainUiQueue().Post([&] { one.open.Click(); });
  devices.there.erase("VCOM1");
  ReportLoss(one);
  ASSERT_TRUE(ServeUntil([&] { return !one.port.Connected(); }));
  Settle();
  Return("VCOM1", kAdapter);
  Settle();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_TRUE(shown.texts.empty());
}

TEST_F(ChannelReturnTest, ADeviceBackBeforeItsLossWasDealtWithOpensAtOnce) {
  one.JournalTo(journal);
  devices.there.erase("VCOM1");
  ReportLoss(one);
  // Back under another name while the close is still waiting: the notice
  // finds the port open.
  Return("VCOM3", kAdapter);
  ASSERT_TRUE(ServeUntil([&] { return !shown.texts.empty(); }));
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(EntriesOf(journal, "open"), (Journal{"open Caption Open VCOM1", "open Color clBtnFace", "open Caption Close VCOM3",
                                         "open Color clLime"}));
  EXPECT_EQ(shown.texts.size(), 1u);
}

TEST_F(ChannelReturnTest, ADeviceThatCameAndWentBeforeItsLossWasDealtWithIsAwaited) {
  devices.there.erase("VCOM1");
  ReportLoss(one);
  Return("VCOM1", kAdapter);
  devices.there.erase("VCOM1");
  ASSERT_TRUE(ServeUntil([&] { return !one.port.Connected() && !shown.texts.empty(); }));
  Settle();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(shown.texts[0].detail, kWaitingDetail);
  Return("VCOM1", kAdapter);
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
}

TEST_F(ChannelReturnTest, ArrivalsBeforeTheOpenRanOpenOnce) {
  ASSERT_TRUE(Pull(one));
  one.JournalTo(journal);
  // Came, went and came again under another name before the open ran.
  Return("VCOM1", kAdapter);
  devices.there.erase("VCOM1");
  Notify({DeviceNotice::Action::kRemoved, "VCOM1", {}});
  Return("VCOM3", kAdapter);
  Settle();
  EXPECT_TRUE(one.port.Connected());
  EXPECT_EQ(EntriesOf(journal, "open"), (Journal{"open Caption Close VCOM3", "open Color clLime"}));
  // Notices while it is open change nothing.
  Return("VCOM1", kAdapter);
  Settle();
  EXPECT_EQ(one.port.Port(), "VCOM3");
}

TEST_F(ChannelReturnTest, NoticesAboutOtherDevicesChangeNothing) {
  ASSERT_TRUE(Pull(one));
  Settle();
  Notify({DeviceNotice::Action::kRemoved, "VCOM1", kAdapter});
  Return("VCOM3", kOtherAdapter);
  Return("VCOM4", {});
  EXPECT_EQ(toolkit::MainUiQueue().PendingCount(), 0u);
  EXPECT_FALSE(one.port.Connected());
  EXPECT_FALSE(window[3].port.Connected());
}

// Back under a name another program holds: the failure is told once, however
// often the device returns meanwhile, and it opens once the name is free.
TEST_F(ChannelReturnTest, AReopenThatKeepsFailingIsToldOnce) {
  comm::testing::PtyPair held;
  ASSERT_TRUE(held.ok());
  const std::string name = held.slavePath();
  serial::TComPort holder(nullptr);
  holder.SetPort(name);
  holder.OpenPort();
  ASSERT_TRUE(Pull(one));
  for (int arrival = 0; arrival < 3; ++arrival) {
    Return(name, kAdapter);
    Settle();
  }
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(one.open.Caption(), "Open VCOM1");
  ASSERT_EQ(shown.texts.size(), 2u);
  EXPECT_EQ(shown.texts[1].message, "Unable to open com port (win error code: 5).");
  // A user meets the tty's exclusive flag (EBUSY); root passes it and meets
  // the lock (EWOULDBLOCK): both say who has the port.
  const std::string heldBy = ": the port is held by another program.";
  EXPECT_TRUE(shown.texts[1].detail == "Device or resource busy" + heldBy ||
              shown.texts[1].detail == "Resource temporarily unavailable" + heldBy)
      << shown.texts[1].detail;
  holder.ClosePort();
  Return(name, kAdapter);
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(one.port.Port(), name);
  EXPECT_EQ(shown.texts.size(), 2u);
  one.open.Click();
}

// Gone again before the open ran: nothing to tell, its next arrival opens it.
TEST_F(ChannelReturnTest, AFailedReopenIsQuietAndALaterArrivalOpens) {
  ASSERT_TRUE(Pull(one));
  // Announced under a name that does not open (yet).
  Notify(Added("VCOM9", kAdapter));
  Settle();
  EXPECT_FALSE(one.port.Connected());
  EXPECT_EQ(one.port.Port(), "VCOM1");
  EXPECT_EQ(one.open.Caption(), "Open VCOM1");
  EXPECT_EQ(shown.texts.size(), 1u);
  Return("VCOM1", kAdapter);
  ASSERT_TRUE(ServeUntil([&] { return one.port.Connected(); }));
  EXPECT_EQ(shown.texts.size(), 1u);
}

}  // namespace
}  // namespace app
