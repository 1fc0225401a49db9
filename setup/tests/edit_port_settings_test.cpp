// The setup dialog as a user drives it, against a real port on the virtual
// ports, with every device call counted through the component's seam.
#include "setup/edit_port_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "controls/qt/tests/user_pick.h"
#include "serial/settings_dialog.h"
#include "serial/tests/recording_device.h"
#include "setup/tests/dialog_driver.h"

namespace setup {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// The user's picks in the six boxes, by text; an empty text leaves a box.
struct Picks {
  // The order matches Combos(), on which PickAll relies when it pairs texts and boxes by index.
  std::string port, baud, dataBits, stopBits, parity, flow;
};

void PickAll(TComSetupFrm& dialog, const Picks& picks) {
  const std::string texts[] = {picks.port, picks.baud, picks.dataBits, picks.stopBits, picks.parity, picks.flow};
  const auto combos = dialog.Combos();
  for (std::size_t i = 0; i < combos.size(); ++i)
    if (!texts[i].empty()) {
      // A pick that fails is reported without leaving the function, so the caller still gets to
      // close the modal dialog.
      EXPECT_TRUE(controls::testing::PickByUser(*combos[i], texts[i])) << texts[i];
    }
}

// Gives each test a port on a recording device and two records to check: the device calls, and the
// open and close events with the port name at that moment. Edit plays one whole dialog session on
// it.
class EditPortSettingsTest : public ::testing::Test {
 protected:
  EditPortSettingsTest() {
    port.SetName("ComPort1");
    port.SetDevice(device);
    port.OnAfterOpen = [this](toolkit::TComponent*) { reactions.push_back("open " + port.Port()); };
    port.OnAfterClose = [this](toolkit::TComponent*) { reactions.push_back("close " + port.Port()); };
  }
  // Runs after each test body, so a dialog left behind fails that test, whatever it was about.
  ~EditPortSettingsTest() override { EXPECT_EQ(testing::LiveDialogs(), 0); }

  // The calls that open, close or configure the device, in order.
  Lines Reconfiguration() const {
    // Other device calls are dropped, so tests can compare the exact sequence of these five
    // without depending on the rest.
    Lines calls;
    for (const std::string& call : device.Calls())
      if (call == "CreateFile" || call == "CloseHandle" || call == "SetupComm" || call == "SetCommState" ||
          call == "SetCommTimeouts")
        calls.push_back(call);
    return calls;
  }
  void OpenOn(const std::string& name) {
    port.SetPort(name);
    port.OpenPort();
    // Both records are emptied after opening, so what a test finds in them comes from the dialog
    // alone.
    device.ClearCalls();
    reactions.clear();
  }
  // Shows the dialog; the user makes `picks` and then `closes` it.
  void Edit(const Picks& picks, const std::function<void(TComSetupFrm&)>& closes) {
    // The user's actions must be registered before EditPortSettings, which blocks until the dialog
    // closes. The result has to stay in a variable, since dropping it would end the registration.
    const auto user = testing::WhenDialogShows([&](TComSetupFrm& dialog) {
      PickAll(dialog, picks);
      closes(dialog);
    });
    EditPortSettings(port);
  }
  static void ClickOk(TComSetupFrm& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }

  // Declared before the port, so it is destroyed after the port that uses it.
  serial::testing::RecordingDevice device{true};
  serial::TComPort port{nullptr};
  Lines reactions;
};

// Each text differs from what the tests expect of an unchanged port, such as 115200 against
// br9600, so a single value that slips through shows up.
const Picks kEveryBox{"VCOM3", "115200", "7", "2", "Even", "Hardware"};

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct WayOut {
  const char* name;
  std::function<void(TComSetupFrm&)> close;
};

class LeavingWithoutOk : public EditPortSettingsTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(LeavingWithoutOk, ChangesNothingAfterPicksInEveryBox) {
  OpenOn("VCOM1");
  Edit(kEveryBox, GetParam().close);
  EXPECT_EQ(port.Port(), "VCOM1");
  EXPECT_TRUE(port.Connected());
  // These are the values the port had before the dialog; none of them matches a pick in kEveryBox.
  EXPECT_EQ(port.BaudRate(), serial::br9600);
  EXPECT_EQ(port.DataBits(), serial::dbEight);
  EXPECT_EQ(port.StopBits(), serial::sbOneStopBit);
  EXPECT_EQ(port.Parity().Bits(), serial::prNone);
  EXPECT_EQ(port.FlowControl().FlowControl(), serial::fcNone);
  // The values above could also survive a pointless rewrite; the empty list shows that the device
  // was not configured again.
  EXPECT_THAT(Reconfiguration(), IsEmpty());
  EXPECT_THAT(reactions, IsEmpty());
  port.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingWithoutOk,
    ::testing::Values(WayOut{"Cancel", [](TComSetupFrm& d) { QTest::mouseClick(d.Button2, Qt::LeftButton); }},
                      WayOut{"CloseButton", [](TComSetupFrm& d) { d.close(); }},
                      WayOut{"EscapeThenCancel",
                             [](TComSetupFrm& d) {
                               // Escape has to leave the dialog open, so Cancel is still needed to
                               // end its loop.
                               QTest::keyClick(&d, Qt::Key_Escape);
                               EXPECT_TRUE(d.isVisible()) << "Escape closed the dialog";
                               QTest::mouseClick(d.Button2, Qt::LeftButton);
                             }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditPortSettingsTest, OkAppliesEveryChoiceWithOneReconfigurationOfTheOpenDevice) {
  OpenOn("VCOM1");
  // The port box is left alone, so the open device is reconfigured and not reopened.
  Edit({"", "115200", "7", "2", "Even", "Hardware"}, ClickOk);
  EXPECT_EQ(port.BaudRate(), serial::br115200);
  EXPECT_EQ(port.DataBits(), serial::dbSeven);
  EXPECT_EQ(port.StopBits(), serial::sbTwoStopBits);
  EXPECT_EQ(port.Parity().Bits(), serial::prEven);
  EXPECT_EQ(port.FlowControl().FlowControl(), serial::fcHardware);
  // Five settings changed, yet each call appears once: the writes were gathered into one update.
  EXPECT_THAT(Reconfiguration(), ElementsAre("SetupComm", "SetCommState", "SetCommTimeouts"));
  EXPECT_THAT(reactions, IsEmpty());
  port.ClosePort();
}

TEST_F(EditPortSettingsTest, EnterPressesOk) {
  // The key goes to a list box and not to the button, so this also covers its way up to the
  // dialog, which presses the default button. The port is closed here, and only the stored baud
  // rate matters.
  Edit({"", "57600", "", "", "", ""}, [](TComSetupFrm& d) { QTest::keyClick(d.Combo2, Qt::Key_Return); });
  EXPECT_EQ(port.BaudRate(), serial::br57600);
}

TEST_F(EditPortSettingsTest, ANewPortOnAnOpenPortClosesAndReopensItWithBothReactions) {
  OpenOn("VCOM1");
  Edit(kEveryBox, ClickOk);
  EXPECT_EQ(port.Port(), "VCOM3");
  EXPECT_TRUE(port.Connected());
  EXPECT_THAT(reactions, ElementsAre("close VCOM1", "open VCOM3"));
  // The old handle is closed before the new one is created, and the four line settings picked with
  // the name add no second round of configuration.
  EXPECT_THAT(Reconfiguration(),
              ElementsAre("CloseHandle", "CreateFile", "SetupComm", "SetCommState", "SetCommTimeouts"));
  port.ClosePort();
}

TEST_F(EditPortSettingsTest, OkOnAClosedPortTouchesNoDevice) {
  Edit(kEveryBox, ClickOk);
  EXPECT_EQ(port.Port(), "VCOM3");
  EXPECT_EQ(port.BaudRate(), serial::br115200);
  EXPECT_FALSE(port.Connected());
  // Checks the unfiltered calls, so a closed port must not cause even a call that
  // Reconfiguration() would drop.
  EXPECT_THAT(device.Calls(), IsEmpty());
  EXPECT_THAT(reactions, IsEmpty());
}

struct PortNameCase {
  const char* label;
  std::string name;    // the port's name before the dialog
  std::string pick;    // the user's pick from the port list, "" for none
  std::string typed;   // what the user then types into the port box, "" for nothing
  std::string shown;   // what the port box shows when the dialog opens
  std::string after;   // the name after OK
};

class PortNameOnOk : public EditPortSettingsTest, public ::testing::WithParamInterface<PortNameCase> {};

TEST_P(PortNameOnOk, AnUnlistedNameIsShownAndKeptAListedSpellingTakenAndATypedNameApplied) {
  const PortNameCase& c = GetParam();
  port.SetPort(c.name);
  // Edit makes the pick before it runs this function, so the box still shows its opening text only
  // when there is no pick.
  Edit({c.pick, "", "", "", "", ""}, [&c](TComSetupFrm& d) {
    if (c.pick.empty()) {
      EXPECT_EQ(d.Combo1->Text(), c.shown);
    }
    // The dialog shows the name selected: what the user types replaces it.
    if (!c.typed.empty()) {
      // After a pick the whole text is selected again, so that the keystrokes replace "VCOM2" and
      // are not added to it.
      if (!c.pick.empty()) d.Combo1->lineEdit()->selectAll();
      QTest::keyClicks(d.Combo1->lineEdit(), QString::fromStdString(c.typed));
    }
    ClickOk(d);
  });
  EXPECT_EQ(port.Port(), c.after);
}

// An unlisted name such as "COM1" passes through OK unchanged, while "vcom3" matches a listed port
// and comes back in the list's spelling, "VCOM3". Typed names need not be listed at all.
INSTANTIATE_TEST_SUITE_P(
    Names, PortNameOnOk,
    ::testing::Values(PortNameCase{"Unlisted", "COM1", "", "", "COM1", "COM1"},
                      PortNameCase{"Path", "/dev/pts/3", "", "", "/dev/pts/3", "/dev/pts/3"},
                      PortNameCase{"Picked", "COM1", "VCOM2", "", "", "VCOM2"},
                      PortNameCase{"ListedSpelling", "vcom3", "", "", "VCOM3", "VCOM3"},
                      PortNameCase{"Empty", "", "", "", "", ""},
                      PortNameCase{"TypedPath", "COM1", "", "/dev/pts/7", "COM1", "/dev/pts/7"},
                      PortNameCase{"TypedAfterPick", "COM1", "VCOM2", "socket://127.0.0.1:7000", "",
                                   "socket://127.0.0.1:7000"},
                      PortNameCase{"TypedByIdLink", "VCOM1", "", "/dev/serial/by-id/usb-Adapter_A1-if00-port0",
                                   "VCOM1", "/dev/serial/by-id/usb-Adapter_A1-if00-port0"}),
    [](const auto& row) { return std::string(row.param.label); });

// The code is both the error to expect and the switch by which the test decides how to provoke it.
struct ApplyFailure {
  const char* name;
  int code;
};

class AnErrorWhileApplying : public EditPortSettingsTest, public ::testing::WithParamInterface<ApplyFailure> {};

TEST_P(AnErrorWhileApplying, ReachesTheCallerAndStillEndsTheUpdateAndDestroysTheDialog) {
  serial::TComPort holder(nullptr);  // keeps VCOM3 busy, so reopening under it fails
  holder.SetPort("VCOM3");
  holder.OpenPort();
  OpenOn("VCOM1");
  Picks picks{"", "115200", "", "", "", ""};
  // Picking the busy port makes the reopening fail. In the other case the name stays, and the
  // device refuses the configuration when the update ends.
  if (GetParam().code == serial::ecOpen) picks.port = "VCOM3";
  if (GetParam().code == serial::ecSetCommState) device.Refuse("SetCommState", 87);

  try {
    Edit(picks, ClickOk);
    // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), GetParam().code);
  }
  EXPECT_EQ(testing::LiveDialogs(), 0);
  if (GetParam().code == serial::ecOpen) {
    // The name is applied first: the port stays closed under it, the rest unapplied.
    EXPECT_EQ(port.Port(), "VCOM3");
    EXPECT_FALSE(port.Connected());
    // No "open VCOM3" follows, because the reopening failed before that event.
    EXPECT_THAT(reactions, ElementsAre("close VCOM1"));
    EXPECT_EQ(port.BaudRate(), serial::br9600);
    // Frees VCOM3 and opens the port on it, since the last check needs an open device in both
    // cases.
    holder.ClosePort();
    port.OpenPort();
  } else {
    EXPECT_EQ(port.BaudRate(), serial::br115200) << "what was set before the failure stays set";
  }

  // The update is over: a change reaches the device at once again.
  device.ClearCalls();
  // SetCommState may still be refused here, so an error is ignored: only the recorded call counts.
  try {
    port.SetDataBits(serial::dbSeven);
  } catch (const serial::EComPort&) {
  }
  // Were the update still pending, the change would be held back and this list would be empty.
  EXPECT_THAT(Reconfiguration(), ElementsAre("SetCommState"));
  port.ClosePort();
  holder.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(Failures, AnErrorWhileApplying,
                         ::testing::Values(ApplyFailure{"Reopen", serial::ecOpen},
                                           ApplyFailure{"Configure", serial::ecSetCommState}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditPortSettingsTest, ShowSettingsDialogShowsTheSetupDialogOnceInstalled) {
  // The installed dialog is shared by all ports, so the previous one is kept and put back at the
  // end for the tests that follow. With none installed, showing it raises a logic_error.
  const serial::TSettingsDialog before = serial::SetSettingsDialog(nullptr);
  EXPECT_THROW(port.ShowSettingsDialog(), std::logic_error);
  UseSetupDialog();
  const auto user = testing::WhenDialogShows([](TComSetupFrm& d) {
    PickAll(d, {"", "", "", "", "Space", ""});
    ClickOk(d);
  });
  port.ShowSettingsDialog();
  EXPECT_EQ(port.Parity().Bits(), serial::prSpace);
  serial::SetSettingsDialog(before);
}

}  // namespace
}  // namespace setup
