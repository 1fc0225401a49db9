// The dialog's look: captions, places and sizes, default button, tab order,
// and where it appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "setup/com_setup_frm.h"

namespace setup {
namespace {

// One expected control. It is reached through a function because each test builds its own dialog,
// so no pointer exists yet when the table is made.
struct Place {
  const char* name;
  QWidget* (*control)(TComSetupFrm&);
  QRect geometry;  // relative to its parent; width and height 0 for a label sized to its caption
  const char* caption;
};

// Gives each kind of control one comparable text. A combo has no caption, so the number of its
// bound property stands in: Combo3 gives "3", which also catches two boxes with swapped
// properties.
QString CaptionOf(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* c = dynamic_cast<controls::TComComboBox*>(w)) return QString::number(c->ComProperty());
  return {};
}

class SetupFrmPlaces : public ::testing::TestWithParam<Place> {};

TEST_P(SetupFrmPlaces, EachControlSitsWhereTheFormPutsIt) {
  TComSetupFrm dialog;
  QWidget* control = GetParam().control(dialog);
  const QRect expected = GetParam().geometry;
  EXPECT_EQ(control->pos(), expected.topLeft());
  // Width 0 marks a label, whose size depends on the font and so is compared with its size hint
  // and not with fixed numbers.
  if (expected.width() > 0) {
    EXPECT_EQ(control->size(), expected.size());
  } else {
    EXPECT_EQ(control->size(), control->sizeHint()) << "a label is as large as its caption";
  }
  EXPECT_EQ(CaptionOf(control), QString::fromLatin1(GetParam().caption));
  const bool inGroup = control->parentWidget() == dialog.GroupBox1;
  // The first letter of the name tells where a control belongs: "Label1" and "Combo1" must be in
  // the group box, "Button1" and "GroupBox1" must not. A control with another initial is expected
  // outside the box.
  EXPECT_EQ(inGroup, GetParam().name[0] == 'L' || GetParam().name[0] == 'C') << GetParam().name;
}

// Rows are 24 pixels apart, so box n starts at 16 + 24 * (n - 1): Combo4 is at 16 + 72 = 88. Each
// label starts 8 pixels below the top of its box. A control that moves in the constructor needs
// its row changed here too.
INSTANTIATE_TEST_SUITE_P(
    Controls, SetupFrmPlaces,
    ::testing::Values(
        Place{"GroupBox1", [](TComSetupFrm& d) -> QWidget* { return d.GroupBox1; }, QRect(8, 8, 217, 169), " Settings "},
        Place{"Button1", [](TComSetupFrm& d) -> QWidget* { return d.Button1; }, QRect(70, 184, 75, 25), "OK"},
        Place{"Button2", [](TComSetupFrm& d) -> QWidget* { return d.Button2; }, QRect(150, 184, 75, 25), "Cancel"},
        Place{"Label1", [](TComSetupFrm& d) -> QWidget* { return d.Label1; }, QRect(8, 24, 0, 0), "Port"},
        Place{"Label2", [](TComSetupFrm& d) -> QWidget* { return d.Label2; }, QRect(8, 48, 0, 0), "Baud rate"},
        Place{"Label3", [](TComSetupFrm& d) -> QWidget* { return d.Label3; }, QRect(8, 72, 0, 0), "Data bits"},
        Place{"Label4", [](TComSetupFrm& d) -> QWidget* { return d.Label4; }, QRect(8, 96, 0, 0), "Stop bits"},
        Place{"Label5", [](TComSetupFrm& d) -> QWidget* { return d.Label5; }, QRect(8, 120, 0, 0), "Parity"},
        Place{"Label6", [](TComSetupFrm& d) -> QWidget* { return d.Label6; }, QRect(8, 144, 0, 0), "Flow control"},
        Place{"Combo1", [](TComSetupFrm& d) -> QWidget* { return d.Combo1; }, QRect(80, 16, 129, 21), "1"},
        Place{"Combo2", [](TComSetupFrm& d) -> QWidget* { return d.Combo2; }, QRect(80, 40, 129, 21), "2"},
        Place{"Combo3", [](TComSetupFrm& d) -> QWidget* { return d.Combo3; }, QRect(80, 64, 129, 21), "3"},
        Place{"Combo4", [](TComSetupFrm& d) -> QWidget* { return d.Combo4; }, QRect(80, 88, 129, 21), "4"},
        Place{"Combo5", [](TComSetupFrm& d) -> QWidget* { return d.Combo5; }, QRect(80, 112, 129, 21), "5"},
        Place{"Combo6", [](TComSetupFrm& d) -> QWidget* { return d.Combo6; }, QRect(80, 136, 129, 21), "6"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SetupFrm, AFixedDialogCaptionedSetupWithOkAsDefault) {
  TComSetupFrm dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup"));
  EXPECT_EQ(dialog.size(), QSize(231, 216));
  // Equal limits are what setFixedSize leaves behind, so the user cannot resize the dialog.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(dialog.parentWidget(), nullptr);
  EXPECT_EQ(dialog.font().pointSize(), 8);
  EXPECT_TRUE(dialog.Button1->isDefault());
  EXPECT_FALSE(dialog.Button2->isDefault());
  // Only the port box takes a typed name; the others are drop-down lists.
  for (auto* combo : dialog.Combos()) {
    // The comparison is itself the expected value: true for Combo1, false for the other five.
    EXPECT_EQ(combo->isEditable(), combo == dialog.Combo1);
    EXPECT_FALSE(combo->AutoApply());
    // A new dialog belongs to no port; binding is left to EditPortSettings.
    EXPECT_EQ(combo->ComPort(), nullptr);
    EXPECT_EQ(combo->currentIndex(), 0) << "an unbound box shows its first item";
  }
}

TEST(SetupFrm, TabGoesThroughTheSixBoxesThenOkAndCancel) {
  TComSetupFrm dialog;
  QWidget* expected[] = {dialog.Combo1, dialog.Combo2, dialog.Combo3, dialog.Combo4,
                         dialog.Combo5, dialog.Combo6, dialog.Button1, dialog.Button2};
  dialog.show();
  // Keyboard focus needs a window that is really on screen, and the checks below would mean
  // nothing without it, hence an ASSERT.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.Combo1->setFocus();
  // Each round checks where the focus is before pressing Tab, so the first one tests the starting
  // point and the eighth leaves Cancel.
  for (QWidget* w : expected) {
    EXPECT_EQ(QApplication::focusWidget(), w) << w->metaObject()->className();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // After eight Tabs the focus has wrapped round to the first box.
  EXPECT_EQ(QApplication::focusWidget(), dialog.Combo1);
}

TEST(SetupFrm, IsCentredOnTheScreenWhenShown) {
  TComSetupFrm dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The available area leaves out space taken by task bars or docks, and the frame geometry below
  // includes the title bar, so it is the whole window that must be centred.
  const QRect screen = dialog.screen()->availableGeometry();
  const QPoint offset = dialog.frameGeometry().center() - screen.center();
  // Horizontal and vertical distances are added, which leaves room for rounding to whole pixels:
  // an offset of (1, -1) gives 2 and passes, (2, 1) gives 3 and fails.
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

}  // namespace
}  // namespace setup
