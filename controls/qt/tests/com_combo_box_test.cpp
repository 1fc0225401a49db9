// The bound combo box and its selector against a real port component.
#include "controls/qt/com_combo_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>

#include "controls/qt/tests/user_pick.h"
#include "serial/port_list.h"

namespace controls {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using Texts = std::vector<std::string>;

Texts ItemsOf(const QComboBox& box) {
  Texts items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
  return items;
}

class ComboBoxTest : public ::testing::Test {
 protected:
  // The handler counts notices in `changes`. Tests that select by program expect the count to stay
  // 0, and those that pick with the keyboard expect it to rise.
  ComboBoxTest() {
    port->SetName("ComPort1");
    box.OnChange = [this](TComComboBox* sender) {
      EXPECT_EQ(sender, &box);
      ++changes;
    };
  }
  // Chooses the property first and then the port, so that the list is already filled when the
  // binding selects the port's value. ComboBoxPresentValue also tries the opposite order.
  TComComboBox& Bound(TComProperty property) {
    box.SetComProperty(property);
    box.SetComPort(port.get());
    return box;
  }

  // Held by pointer so that a test can destroy the port while the box lives. Otherwise the box
  // goes first, since members are destroyed in reverse order of declaration.
  std::unique_ptr<serial::TComPort> port = std::make_unique<serial::TComPort>(nullptr);
  TComComboBox box;
  int changes = 0;
};

struct PropertyItems {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* what;
  TComProperty property;
  Texts items;
};

class ComboBoxItems : public ComboBoxTest, public ::testing::WithParamInterface<PropertyItems> {};

TEST_P(ComboBoxItems, EachPropertyOffersItsValuesAndAnUnboundBoxShowsTheFirst) {
  box.SetComProperty(GetParam().property);
  EXPECT_THAT(ItemsOf(box), ElementsAreArray(GetParam().items));
  // An empty list, as for cpNone, has nothing to select and so gives -1.
  EXPECT_EQ(box.currentIndex(), GetParam().items.empty() ? -1 : 0);
  EXPECT_FALSE(box.isEditable());
  EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, ComboBoxItems,
    ::testing::Values(
        PropertyItems{"None", cpNone, {}},
        PropertyItems{"BaudRate", cpBaudRate,
                      {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                       "56000", "57600", "115200", "128000", "256000"}},
        PropertyItems{"DataBits", cpDataBits, {"5", "6", "7", "8"}},
        PropertyItems{"StopBits", cpStopBits, {"1", "1.5", "2"}},
        PropertyItems{"Parity", cpParity, {"None", "Odd", "Even", "Mark", "Space"}},
        PropertyItems{"FlowControl", cpFlowControl, {"Hardware", "Software", "None", "Custom"}}),
    [](const auto& row) { return std::string(row.param.what); });

TEST_F(ComboBoxTest, ThePortBoxListsTheSystemsPortsWithTheVirtualOnes) {
  // The ports differ between machines, so the expected list is read from the system. The two VCOM
  // checks below are still needed: a list without the virtual ports would match itself.
  Texts expected;
  serial::ListSerialPorts(expected);
  box.SetComProperty(cpPort);
  EXPECT_THAT(ItemsOf(box), ElementsAreArray(expected));
  EXPECT_THAT(ItemsOf(box), Contains("VCOM1"));
  EXPECT_THAT(ItemsOf(box), Contains("VCOM4"));
  // A property change refills the list.
  box.SetComProperty(cpStopBits);
  EXPECT_THAT(ItemsOf(box), ElementsAreArray(Texts{"1", "1.5", "2"}));
}

struct PresentValue {
  const char* name;
  std::function<void(serial::TComPort&)> set;
  TComProperty property;
  std::string shown;  // "" when no item is selected
};

class ComboBoxPresentValue : public ComboBoxTest, public ::testing::WithParamInterface<PresentValue> {};

TEST_P(ComboBoxPresentValue, BindingSelectsThePortsPresentValue) {
  // The value is set before the box knows the port, so the box has to read it when it is bound and
  // can't rely on a notice of the change.
  GetParam().set(*port);
  Bound(GetParam().property);
  EXPECT_EQ(box.Text(), GetParam().shown);
  // Compares two truth values: the index is negative exactly when the row expects no text.
  EXPECT_EQ(box.currentIndex() < 0, GetParam().shown.empty());
  // Binding first and then choosing the property selects the same item.
  TComComboBox other;
  other.SetComPort(port.get());
  other.SetComProperty(GetParam().property);
  EXPECT_EQ(other.Text(), GetParam().shown);
  EXPECT_EQ(changes, 0);
}

// NoPreset turns on only the CTS output flow, which fits no named preset and so shows "Custom".
// LowerCasePort finds its item in spite of the letter case and shows the listed spelling. The last
// two rows name ports outside the list and expect no selection.
INSTANTIATE_TEST_SUITE_P(
    Values, ComboBoxPresentValue,
    ::testing::Values(
        PresentValue{"Baud", [](serial::TComPort& p) { p.SetBaudRate(serial::br19200); }, cpBaudRate, "19200"},
        PresentValue{"CustomBaud", [](serial::TComPort& p) { p.SetBaudRate(serial::brCustom); }, cpBaudRate,
                     "Custom"},
        PresentValue{"DataBits", [](serial::TComPort& p) { p.SetDataBits(serial::dbSeven); }, cpDataBits, "7"},
        PresentValue{"StopBits", [](serial::TComPort& p) { p.SetStopBits(serial::sbOne5StopBits); }, cpStopBits,
                     "1.5"},
        PresentValue{"Parity", [](serial::TComPort& p) { p.Parity().SetBits(serial::prMark); }, cpParity, "Mark"},
        PresentValue{"Hardware",
                     [](serial::TComPort& p) { p.FlowControl().SetFlowControl(serial::fcHardware); },
                     cpFlowControl, "Hardware"},
        PresentValue{"NoPreset", [](serial::TComPort& p) { p.FlowControl().SetOutCTSFlow(true); }, cpFlowControl,
                     "Custom"},
        PresentValue{"ListedPort", [](serial::TComPort& p) { p.SetPort("VCOM3"); }, cpPort, "VCOM3"},
        PresentValue{"LowerCasePort", [](serial::TComPort& p) { p.SetPort("vcom3"); }, cpPort, "VCOM3"},
        PresentValue{"UnlistedPort", [](serial::TComPort& p) { p.SetPort("COM1"); }, cpPort, ""},
        PresentValue{"PathPort", [](serial::TComPort& p) { p.SetPort("/dev/pts/3"); }, cpPort, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComboBoxTest, ALowerCaseNameTakesTheListedSpellingOnApply) {
  port->SetPort("vcom2");
  // No pick is made here: binding has already selected the listed "VCOM2", and applying writes
  // that item's text over "vcom2".
  Bound(cpPort).ApplySelection();
  EXPECT_EQ(port->Port(), "VCOM2");
}

TEST_F(ComboBoxTest, AnUnlistedNameIsKeptUnlessTheUserPicksAListedPort) {
  port->SetPort("/dev/pts/3");
  // Nothing is selected for this name, and applying must then leave the port alone instead of
  // clearing its name.
  Bound(cpPort).ApplySelection();
  EXPECT_EQ(port->Port(), "/dev/pts/3");
  // From index -1 the helper presses Home first and then steps down to the item.
  ASSERT_TRUE(testing::PickByUser(box, "VCOM2"));
  EXPECT_EQ(port->Port(), "/dev/pts/3");  // not yet applied
  box.ApplySelection();
  EXPECT_EQ(port->Port(), "VCOM2");
}

// Types into the box's field as a user does: everything selected, then the keys.
void TypeIntoField(TComComboBox& box, const std::string& text) {
  // With the whole text selected the first key replaces it. An empty text needs the Backspace,
  // since keyClicks with no characters would press nothing and leave the old text in place.
  QTest::keyClick(box.lineEdit(), Qt::Key_A, Qt::ControlModifier);
  if (text.empty())
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
  else
    QTest::keyClicks(box.lineEdit(), QString::fromStdString(text));
}

TEST_F(ComboBoxTest, ATypingPortBoxShowsAnUnlistedNameAndTakesWhatIsTyped) {
  port->SetPort("/dev/pts/3");
  Bound(cpPort).SetTakesTypedText(true);
  // The index stays -1 although the field shows a name, so in a typing box the text and the index
  // have to be read separately.
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.Text(), "/dev/pts/3");
  const int listed = box.count();

  // The blanks at both ends are typed on purpose: Text() and the applied name must come back
  // without them.
  TypeIntoField(box, " rfc2217://127.0.0.1:2217 ");
  EXPECT_EQ(box.Text(), "rfc2217://127.0.0.1:2217");
  EXPECT_EQ(port->Port(), "/dev/pts/3");  // not yet applied
  box.ApplySelection();
  EXPECT_EQ(port->Port(), "rfc2217://127.0.0.1:2217");
  EXPECT_EQ(box.count(), listed) << "typing adds nothing to the list";

  // Typing a listed name's start completes nothing: what is typed is taken.
  TypeIntoField(box, "VCOM");
  // "VCOM" is the start of VCOM1 to VCOM4. Had the field completed it, the port would now carry
  // one of those names.
  box.ApplySelection();
  EXPECT_EQ(port->Port(), "VCOM");

  // A cleared field picks nothing; a pick from the list still works.
  TypeIntoField(box, "");
  // The port still has "VCOM" from the step before, so an empty name written by mistake would show
  // up here.
  box.ApplySelection();
  EXPECT_EQ(port->Port(), "VCOM");
  ASSERT_TRUE(testing::PickByUser(box, "VCOM2"));
  EXPECT_EQ(box.Text(), "VCOM2");
  box.ApplySelection();
  EXPECT_EQ(port->Port(), "VCOM2");
  EXPECT_GT(changes, 0);
}

TEST_F(ComboBoxTest, SelectingByProgramIsNoPick) {
  // Auto-apply makes the test strict: a selection by program that was taken for a pick would be
  // written to the port at once and change the 9600 checked at the end.
  Bound(cpBaudRate).SetAutoApply(true);
  box.SetText("115200");
  EXPECT_EQ(box.Text(), "115200");
  box.setCurrentIndex(testing::FindItem(box, "300"));
  // Setting the same property again is not ignored: it drops the selected 300 and goes back to the
  // port's 9600.
  box.SetComProperty(cpBaudRate);
  EXPECT_EQ(box.Text(), "9600");
  box.setCurrentIndex(testing::FindItem(box, "600"));
  // SelectCurrent reads the port again, so the 600 selected by program gives way to 9600.
  box.SelectCurrent();
  EXPECT_EQ(box.Text(), "9600");
  EXPECT_EQ(port->BaudRate(), serial::br9600);
  EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, TextMatchesWholeItemsWithoutRegardToLetterCase) {
  Bound(cpParity);
  box.SetText("eVEN");
  EXPECT_EQ(box.Text(), "Even");
  // These are a beginning, a trailing blank, an empty text and a longer word. None equals a whole
  // item, and a text without a match must keep the selection as it is.
  for (const char* missing : {"Eve", "Even ", "", "Evenly"}) {
    box.SetText(missing);
    EXPECT_EQ(box.Text(), "Even") << missing;
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, AUserPickIsWrittenAtOnceOnlyWithAutoApply) {
  Bound(cpDataBits);
  ASSERT_TRUE(testing::PickByUser(box, "6"));
  EXPECT_EQ(changes, 2);  // 8 -> 7 -> 6, one pick per step
  EXPECT_EQ(port->DataBits(), serial::dbEight);
  box.ApplySelection();
  EXPECT_EQ(port->DataBits(), serial::dbSix);

  box.SetAutoApply(true);
  // From "6" to "7" is a single step down, so this one pick has to reach the port without
  // ApplySelection.
  ASSERT_TRUE(testing::PickByUser(box, "7"));
  EXPECT_EQ(port->DataBits(), serial::dbSeven);
}

TEST_F(ComboBoxTest, PickingCustomKeepsTheCustomRateAndTheFlowControlFlags) {
  // An RTS line in toggle mode belongs to no preset, which is why the second box below shows
  // "Custom".
  port->FlowControl().SetControlRTS(serial::rtsToggle);
  port->SetCustomBaudRate(31250);
  Bound(cpBaudRate);
  ASSERT_TRUE(testing::PickByUser(box, "Custom"));
  // "Custom" stands for a rate that the list doesn't hold, so applying it must switch the rate to
  // brCustom without touching the stored 31250.
  box.ApplySelection();
  EXPECT_EQ(port->BaudRate(), serial::brCustom);
  EXPECT_EQ(port->CustomBaudRate(), 31250);

  TComComboBox flow;
  flow.SetComProperty(cpFlowControl);
  flow.SetComPort(port.get());
  EXPECT_EQ(flow.Text(), "Custom");
  // Applying "Custom" here has no preset to write. If it reset the flags, the toggle mode would be
  // lost.
  flow.ApplySelection();
  EXPECT_EQ(port->FlowControl().ControlRTS(), serial::rtsToggle);
}

TEST_F(ComboBoxTest, RemovingThePortUnbindsTheBoxAndShowsTheFirstItem) {
  port->SetStopBits(serial::sbTwoStopBits);
  Bound(cpStopBits);
  EXPECT_EQ(box.Text(), "2");
  // This pick is never applied. The box now shows "1.5" and the port holds "2", so the "1"
  // expected below can come from neither and proves the return to the first item.
  ASSERT_TRUE(testing::PickByUser(box, "1.5"));
  port.reset();
  EXPECT_EQ(box.ComPort(), nullptr);
  EXPECT_EQ(box.Text(), "1");
  box.ApplySelection();  // writes into nothing
  box.SelectCurrent();
  EXPECT_EQ(box.Text(), "1");
}

TEST_F(ComboBoxTest, UnbindingKeepsTheListAndTheSelectionAndStopsTheNotice) {
  // 57600 is not the first item, so a box that fell back to the start of the list, as it does when
  // its port is destroyed, would show "Custom" and fail.
  port->SetBaudRate(serial::br57600);
  Bound(cpBaudRate);
  box.SetComPort(nullptr);
  EXPECT_EQ(box.Text(), "57600");
  EXPECT_EQ(box.count(), 16);
  port.reset();  // no notice reaches the unbound box
  EXPECT_EQ(box.Text(), "57600");
}

TEST_F(ComboBoxTest, ABoxDestroyedBeforeItsPortLeavesNothingBehind) {
  auto early = std::make_unique<TComComboBox>();
  early->SetComProperty(cpParity);
  early->SetComPort(port.get());
  // Two boxes are now registered with one port. Destroying the first must remove its own
  // registration and leave the other's, which the last check needs.
  Bound(cpBaudRate);  // a box that stays
  early.reset();
  port.reset();  // would notify a destroyed box if it were still registered
  EXPECT_EQ(box.ComPort(), nullptr) << "the box that stays was told";
}

}  // namespace
}  // namespace controls
