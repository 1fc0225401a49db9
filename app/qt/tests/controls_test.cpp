// The control operations on real Qt widgets (offscreen): panels, edit boxes,
// the error box and the guard that shows what a reaction raised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/error_box.h"
#include "app/qt/event_guard.h"
#include "app/qt/qt_edit_box.h"
#include "app/qt/qt_panel.h"
#include "comm/virtual_ports.h"
#include "qt_test_printers.h"
#include "serial/com_port.h"
#include "serial/qt/serve_from_qt_loop.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {
namespace {

// One click position in panel coordinates. The name becomes the last part of the test's name, so
// it must be unique in the suite and made of letters, digits or underscores.
struct ClickPlace {
  const char* name;
  QPoint where;
};

class PanelClick : public ::testing::TestWithParam<ClickPlace> {};

// The panel is 89 by 17, so (88, 16) is its last pixel: a release there still lies inside the rect
// that mouseReleaseEvent checks, while (89, 17) would not. The right click at the same place
// leaves the count at 1, because both the press and the release handler look at the button.
TEST_P(PanelClick, AClickAnywhereOnThePanelIsOneClick) {
  QWidget window;
  QtPanel panel(&window, "DTR");
  panel.setGeometry(0, 0, 89, 17);
  window.show();
  int clicks = 0;
  panel.OnClick = [&] { ++clicks; };
  QTest::mouseClick(&panel, Qt::LeftButton, {}, GetParam().where);
  EXPECT_EQ(clicks, 1);
  QTest::mouseClick(&panel, Qt::RightButton, {}, GetParam().where);
  EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Places, PanelClick,
                         ::testing::Values(ClickPlace{"Centre", QPoint(44, 8)}, ClickPlace{"TopLeft", QPoint(0, 0)},
                                           ClickPlace{"BottomRight", QPoint(88, 16)},
                                           ClickPlace{"OnTheCaption", QPoint(40, 9)}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ControlsTest, PanelTakesNoFocusAndIgnoresAReleaseAfterAPressElsewhere) {
  QWidget window;
  QtEditBox edit(&window);
  QtPanel panel(&window, "RTS");
  panel.setGeometry(0, 30, 89, 17);
  window.show();
  edit.setFocus();
  int clicks = 0;
  panel.OnClick = [&] { ++clicks; };
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(panel.hasFocus());
  // Pressed, then released outside: no click.
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(5, 5));
  // The release goes to the panel itself, at x 200 where its width is 89. The handler therefore
  // clears pressed_ first and then finds the point outside its rect, so OnClick is not raised.
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(clicks, 1);
}

TEST(ControlsTest, PanelColourAndCaption) {
  QWidget window;
  QtPanel panel(&window, "Open COM");
  EXPECT_EQ(panel.Color(), clBtnFace);
  EXPECT_EQ(panel.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(panel.frameShape(), QFrame::Panel);
  EXPECT_EQ(panel.frameShadow(), QFrame::Raised);
  EXPECT_EQ(panel.lineWidth(), 1);
  EXPECT_EQ(panel.alignment(), Qt::AlignCenter);
  int paletteChanges = 0;
  // Counts the palette events the panel receives. Returning false lets the panel handle them as
  // usual, so the colour still changes while being watched.
  struct Counter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::PaletteChange) ++*count;
      return false;
    }
  } counter;
  counter.count = &paletteChanges;
  panel.installEventFilter(&counter);
  panel.SetColor(clLime);
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(0, 255, 0));
  // A baseline instead of a fixed number: the check does not depend on how many events one change
  // of palette sends.
  const int afterOne = paletteChanges;
  panel.SetColor(clLime);
  EXPECT_EQ(paletteChanges, afterOne);  // the same colour does nothing
  panel.SetColor(clRed);
  // Red shows the byte order of ToQColor, which lime alone would not: with the low and the third
  // byte swapped, red would come out as (0, 0, 255), while lime would stay (0, 255, 0).
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(255, 0, 0));
  panel.SetCaption("Close VCOM1");
  EXPECT_EQ(panel.text(), QStringLiteral("Close VCOM1"));
}

TEST(ControlsTest, EditSetTextRaisesOnChangeNestedAndNothingWhenEqual) {
  QtEditBox edit(nullptr);
  std::vector<std::string> seen;
  bool inSet = false;
  // inSet is true just around each SetText call, so a reaction put off to the event loop would
  // fail here instead of passing unnoticed.
  edit.OnChange = [&] {
    EXPECT_TRUE(inSet);  // nested inside the set
    seen.push_back(edit.Text());
  };
  inSet = true;
  edit.SetText("abc");
  inSet = false;
  EXPECT_EQ(seen.size(), std::size_t{1});
  EXPECT_EQ(seen.back(), std::string("abc"));
  inSet = true;
  // SetText compares the glyphs with what the box shows and returns before it touches the line
  // edit, so seen keeps its one entry.
  edit.SetText("abc");
  inSet = false;
  EXPECT_EQ(seen.size(), std::size_t{1});
  // A reaction that sets the text again runs nested once more and stops at
  // the equal text.
  int depth = 0, maxDepth = 0;
  // Traced for "abcdef": at depth 1 the text has 6 characters and is cut to "abc"; that set runs
  // the reaction at depth 2, where 3 characters need no cut. Hence a maxDepth of 2. Without the
  // length test the recursion would rest on SetText's comparison alone.
  edit.OnChange = [&] {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (edit.Text().size() > 3) edit.SetText(edit.Text().substr(0, 3));
    --depth;
  };
  edit.SetText("abcdef");
  EXPECT_EQ(edit.Text(), std::string("abc"));
  EXPECT_EQ(maxDepth, 2);
  // Read-only or disabled, the program still sets the text.
  edit.SetReadOnly(true);
  edit.SetEnabled(false);
  edit.SetText("x");
  EXPECT_EQ(edit.Text(), std::string("x"));
}

TEST(ControlsTest, EditTypingDeletingAndPastingRaiseOnChange) {
  QtEditBox edit(nullptr);
  edit.show();
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  // One change for each key: "h" and "i" give 2, and the backspace below makes it 3.
  QTest::keyClicks(&edit, "hi");
  EXPECT_EQ(changes, 2);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(edit.Text(), std::string("h"));
  QApplication::clipboard()->setText(QStringLiteral("ab"));
  // The caret stands after "h", so the clipboard goes in behind it. Two characters pasted together
  // are one change, which makes 4 and not 5.
  edit.paste();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(edit.Text(), std::string("hab"));
}

TEST(ControlsTest, EditReadOnlyRefusesTypingDeletingAndPasting) {
  QtEditBox edit(nullptr);
  edit.show();
  // Set before OnChange is attached, so the count of 0 at the end speaks for the user's attempts
  // alone.
  edit.SetText("keep");
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.ReadOnly());
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  QTest::keyClicks(&edit, "xy");
  EXPECT_EQ(edit.Text(), std::string("keep"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.Text(), std::string("keep"));
  // Moves the caret in front of "keep". At the end of the text Delete would have nothing to
  // remove, and the check would pass even in a writable box.
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.Text(), std::string("keep"));
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keySequence(&edit, QKeySequence::Paste);
  EXPECT_EQ(edit.Text(), std::string("keep"));
  // Cut acts on a selection; without one the unchanged text would prove nothing.
  edit.selectAll();
  QTest::keySequence(&edit, QKeySequence::Cut);
  EXPECT_EQ(edit.Text(), std::string("keep"));
  // The context menu offers no paste either.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  // A menu without a Paste entry passes as well; what fails is one that is there and enabled.
  for (QAction* action : menu->actions()) {
    if (action->text().contains("Paste")) {
      EXPECT_FALSE(action->isEnabled());
    }
  }
  EXPECT_EQ(changes, 0);
}

TEST(ControlsTest, EditCaretPosition) {
  QtEditBox edit(nullptr);
  edit.SetText("abcdef");
  edit.SetCaretPosition(2);
  EXPECT_EQ(edit.CaretPosition(), 2);
  // Clamped to the length of the text: 99 becomes 6, the place after the last character.
  edit.SetCaretPosition(99);
  EXPECT_EQ(edit.CaretPosition(), 6);
  edit.setSelection(4, -3);  // from 4 back to 1: the selection starts at 1
  EXPECT_EQ(edit.CaretPosition(), 1);
  // Setting the caret drops the selection first. Otherwise CaretPosition would go on answering
  // with the selection's start, 1, instead of 3.
  edit.SetCaretPosition(3);
  EXPECT_FALSE(edit.hasSelectedText());
  EXPECT_EQ(edit.CaretPosition(), 3);
  edit.SetCaretPosition(0);
  EXPECT_EQ(edit.CaretPosition(), 0);
}

TEST(ControlsTest, EditEveryByteIsShownTypedAndRead) {
  QtEditBox edit(nullptr);
  edit.show();
  EXPECT_TRUE(QFontInfo(edit.font()).fixedPitch());
  std::string all;
  // Starts at byte 0, so the string holds an embedded zero. It has to pass through by length, not
  // as a zero-terminated string.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  edit.SetText(all);
  // Holds just when the two mappings, bytes to glyphs and characters to bytes, undo each other for
  // each of the 256 values.
  EXPECT_EQ(edit.Text(), all);
  // One UTF-16 unit for each byte, so a caret position in the widget is also an index into the
  // byte string.
  EXPECT_EQ(edit.text().size(), 256);
  EXPECT_EQ(edit.text().at(1), QChar(0x263A));
  // Typed glyphs and Latin letters become their bytes.
  edit.SetText("");
  edit.setFocus();
  // (QTest::keyClicks takes Latin-1 only; these come as typed text.)
  for (QChar c : QString::fromUtf8("\u263A\u00E4\u2588A")) {
    // Key code 0 with a text: the line edit inserts what the event's text says, so characters that
    // no key stands for can be typed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
  }
  // In order: U+263A is byte 01, U+00E4 is 84, U+2588 is DB and A is itself. The literal is split
  // before the A, which would otherwise be read as a further digit of the hex escape.
  EXPECT_EQ(edit.Text(), std::string("\x01\x84\xDB" "A"));
  // A pasted tab is byte 9, shown with its glyph; a euro sign has no byte.
  QApplication::clipboard()->setText(QStringLiteral("\t"));
  edit.paste();
  EXPECT_EQ(edit.Text(), std::string("\x01\x84\xDB" "A\t"));
  // The validator has rewritten the raw tab in place, so the widget holds the glyph and not the
  // control character.
  EXPECT_EQ(edit.text().back(), QChar(0x25CB));
  QApplication::clipboard()->setText(QString::fromUtf8("\u20AC"));
  // One character without a byte makes the validator answer Invalid, and the line edit then keeps
  // its former text.
  edit.paste();
  EXPECT_EQ(edit.Text(), std::string("\x01\x84\xDB" "A\t"));
}

TEST(ControlsTest, ErrorBoxWithoutSystemError) {
  auto box = BuildErrorBox(std::make_exception_ptr(serial::EComPort(serial::ecLinkRegistration)));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("veltor1"));
  EXPECT_EQ(box->text(), QStringLiteral("Link (un)registration failed."));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  // The error was made without a system code, so there is nothing to say on the second line.
  EXPECT_TRUE(box->informativeText().isEmpty());
  box = BuildErrorBox(std::make_exception_ptr(std::runtime_error("Ends with a dot.")));
  EXPECT_EQ(box->text(), QStringLiteral("Ends with a dot."));
}

TEST(ControlsTest, ErrorBoxWithSystemError) {
  serial::TComPort port(nullptr);
  std::exception_ptr error;
  try {
    port.OpenPort();  // "COM1" does not exist here
  } catch (...) {
    // Keeps the thrown object alive beyond the catch block, so that the box can be built from it
    // afterwards.
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  auto box = BuildErrorBox(error);
  EXPECT_EQ(box->text(), QStringLiteral("Unable to open com port (win error code: 2)."));
  // The second line is rich text, which is why the greater-than sign of the menu path is expected
  // in its escaped form.
  EXPECT_EQ(box->informativeText(),
           QStringLiteral("<small>No such file or directory. Pick a port under Settings &gt; Port1..Port3; VCOM1 to "
                          "VCOM4 are built-in virtual ports to try without hardware.</small>"));
}

// Closes the modal box that will open, after `whileOpen` holds; polls while
// it lives.
std::unique_ptr<QTimer> CloseModalWhen(std::function<bool()> whileOpen, QString* text) {
  auto poll = std::make_unique<QTimer>();
  // The handler takes the raw pointer because the owning one is returned to the caller. Whatever
  // whileOpen refers to, and the string behind text, must outlive the returned timer.
  QObject::connect(poll.get(), &QTimer::timeout, [whileOpen = std::move(whileOpen), text, timer = poll.get()] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A tick before the box opens, or while the condition does not hold yet, does nothing; the
    // next one asks again.
    if (!box || !whileOpen()) return;
    *text = box->text();
    box->accept();
    timer->stop();
  });
  poll->start(5);
  return poll;
}

TEST(ControlsTest, GuardShowsTheErrorAndDeliveriesGoOnInsideTheBox) {
  ErrorBoxAsExceptionDisplay display;
  // Declared before the ports, so it is destroyed after them: a port must not outlive the serving
  // of its deliveries.
  const toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  ASSERT_TRUE(comm::virt::CreatePair("VBOXA", "VBOXB"));
  serial::TComPort ours(nullptr), far(nullptr);
  ours.SetPort("VBOXA");
  far.SetPort("VBOXB");
  std::string received;
  // Appends, since the text may arrive in more than one delivery.
  ours.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    ours.ReadText(chunk, count);
    received += chunk;
  };
  ours.OpenPort();
  far.OpenPort();
  QString shown;
  bool reactionGoesOn = false;
  // While the box is open, the far end sends; the delivery must be served
  // inside the box's modal loop before the box is closed.
  QTimer::singleShot(0, [&] { far.WriteText("ping"); });
  const auto closer = CloseModalWhen([&] { return received == "ping"; }, &shown);
  // Blocks until the box is closed. The box's modal loop runs the zero timer that sends, the
  // delivery to ours and the poll that closes the box. Were deliveries not served in there, the
  // test would hang here and not fail.
  RunGuarded([&] {
    throw serial::EComPort(serial::ecWriteFile, 5);
    reactionGoesOn = true;  // never reached: the error ends the reaction
  });
  EXPECT_EQ(shown, QStringLiteral("WriteFile function failed (win error code: 5)."));
  EXPECT_EQ(received, std::string("ping"));
  EXPECT_FALSE(reactionGoesOn);
  ours.ClosePort();
  far.ClosePort();
}

}  // namespace
}  // namespace app::qt
