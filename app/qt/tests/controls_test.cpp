// The control operations on real Qt widgets (offscreen): panels, edit boxes,
// the error box and the guard that shows what a reaction raised.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/qt/error_box.h"
#include "app/qt/event_guard.h"
#include "app/qt/qt_edit_box.h"
#include "app/qt/qt_panel.h"
#include "app/qt/post_to_event_loop.h"
#include "comm/virtual_ports.h"
#include "serial/com_port.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void panelClickAnywhere_data();
  void panelClickAnywhere();
  void panelTakesNoFocusAndIgnoresAReleaseAfterAPressElsewhere();
  void panelColourAndCaption();

  void editSetTextRaisesOnChangeNestedAndNothingWhenEqual();
  void editTypingDeletingAndPastingRaiseOnChange();
  void editReadOnlyRefusesTypingDeletingAndPasting();
  void editCaretPosition();
  void editEveryByteIsShownTypedAndRead();

  void errorBoxWithoutSystemError();
  void errorBoxWithSystemError();
  void guardShowsTheErrorAndDeliveriesGoOnInsideTheBox();

 private:
  // Closes the modal box that will open, after `whileOpen` holds.
  void CloseModalWhen(std::function<bool()> whileOpen, QString* text);
};

void ControlsTest::panelClickAnywhere_data() {
  QTest::addColumn<QPoint>("where");
  QTest::newRow("centre") << QPoint(44, 8);
  QTest::newRow("top-left") << QPoint(0, 0);
  QTest::newRow("bottom-right") << QPoint(88, 16);
  QTest::newRow("on the caption") << QPoint(40, 9);
}

void ControlsTest::panelClickAnywhere() {
  QFETCH(QPoint, where);
  QWidget window;
  QtPanel panel(&window, "DTR");
  panel.setGeometry(0, 0, 89, 17);
  window.show();
  int clicks = 0;
  panel.OnClick = [&] { ++clicks; };
  QTest::mouseClick(&panel, Qt::LeftButton, {}, where);
  QCOMPARE(clicks, 1);
  QTest::mouseClick(&panel, Qt::RightButton, {}, where);
  QCOMPARE(clicks, 1);
}

void ControlsTest::panelTakesNoFocusAndIgnoresAReleaseAfterAPressElsewhere() {
  QWidget window;
  QtEditBox edit(&window);
  QtPanel panel(&window, "RTS");
  panel.setGeometry(0, 30, 89, 17);
  window.show();
  edit.setFocus();
  int clicks = 0;
  panel.OnClick = [&] { ++clicks; };
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(clicks, 1);
  QCOMPARE(panel.focusPolicy(), Qt::NoFocus);
  QVERIFY(!panel.hasFocus());
  // Pressed, then released outside: no click.
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(200, 5));
  QCOMPARE(clicks, 1);
}

void ControlsTest::panelColourAndCaption() {
  QWidget window;
  QtPanel panel(&window, "Open COM");
  QCOMPARE(panel.Color(), clBtnFace);
  QCOMPARE(panel.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  QCOMPARE(panel.frameShape(), QFrame::Panel);
  QCOMPARE(panel.frameShadow(), QFrame::Raised);
  QCOMPARE(panel.lineWidth(), 1);
  QCOMPARE(panel.alignment(), Qt::AlignCenter);
  int paletteChanges = 0;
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
  QCOMPARE(panel.palette().color(QPalette::Window), QColor(0, 255, 0));
  const int afterOne = paletteChanges;
  panel.SetColor(clLime);
  QCOMPARE(paletteChanges, afterOne);  // the same colour does nothing
  panel.SetColor(clRed);
  QCOMPARE(panel.palette().color(QPalette::Window), QColor(255, 0, 0));
  panel.SetCaption("Close VCOM1");
  QCOMPARE(panel.text(), QStringLiteral("Close VCOM1"));
}

void ControlsTest::editSetTextRaisesOnChangeNestedAndNothingWhenEqual() {
  QtEditBox edit(nullptr);
  std::vector<std::string> seen;
  bool inSet = false;
  edit.OnChange = [&] {
    QVERIFY(inSet);  // nested inside the set
    seen.push_back(edit.Text());
  };
  inSet = true;
  edit.SetText("abc");
  inSet = false;
  QCOMPARE(seen.size(), std::size_t{1});
  QCOMPARE(seen.back(), std::string("abc"));
  inSet = true;
  edit.SetText("abc");
  inSet = false;
  QCOMPARE(seen.size(), std::size_t{1});
  // A reaction that sets the text again runs nested once more and stops at
  // the equal text.
  int depth = 0, maxDepth = 0;
  edit.OnChange = [&] {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (edit.Text().size() > 3) edit.SetText(edit.Text().substr(0, 3));
    --depth;
  };
  edit.SetText("abcdef");
  QCOMPARE(edit.Text(), std::string("abc"));
  QCOMPARE(maxDepth, 2);
  // Read-only or disabled, the program still sets the text.
  edit.SetReadOnly(true);
  edit.SetEnabled(false);
  edit.SetText("x");
  QCOMPARE(edit.Text(), std::string("x"));
}

void ControlsTest::editTypingDeletingAndPastingRaiseOnChange() {
  QtEditBox edit(nullptr);
  edit.show();
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  QTest::keyClicks(&edit, "hi");
  QCOMPARE(changes, 2);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QCOMPARE(changes, 3);
  QCOMPARE(edit.Text(), std::string("h"));
  QApplication::clipboard()->setText(QStringLiteral("ab"));
  edit.paste();
  QCOMPARE(changes, 4);
  QCOMPARE(edit.Text(), std::string("hab"));
}

void ControlsTest::editReadOnlyRefusesTypingDeletingAndPasting() {
  QtEditBox edit(nullptr);
  edit.show();
  edit.SetText("keep");
  edit.SetReadOnly(true);
  QVERIFY(edit.ReadOnly());
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  QTest::keyClicks(&edit, "xy");
  QCOMPARE(edit.Text(), std::string("keep"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QCOMPARE(edit.Text(), std::string("keep"));
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QCOMPARE(edit.Text(), std::string("keep"));
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keySequence(&edit, QKeySequence::Paste);
  QCOMPARE(edit.Text(), std::string("keep"));
  edit.selectAll();
  QTest::keySequence(&edit, QKeySequence::Cut);
  QCOMPARE(edit.Text(), std::string("keep"));
  // The context menu offers no paste either.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  for (QAction* action : menu->actions())
    if (action->text().contains("Paste")) QVERIFY(!action->isEnabled());
  QCOMPARE(changes, 0);
}

void ControlsTest::editCaretPosition() {
  QtEditBox edit(nullptr);
  edit.SetText("abcdef");
  edit.SetCaretPosition(2);
  QCOMPARE(edit.CaretPosition(), 2);
  edit.SetCaretPosition(99);
  QCOMPARE(edit.CaretPosition(), 6);
  edit.setSelection(4, -3);  // from 4 back to 1: the selection starts at 1
  QCOMPARE(edit.CaretPosition(), 1);
  edit.SetCaretPosition(3);
  QVERIFY(!edit.hasSelectedText());
  QCOMPARE(edit.CaretPosition(), 3);
  edit.SetCaretPosition(0);
  QCOMPARE(edit.CaretPosition(), 0);
}

void ControlsTest::editEveryByteIsShownTypedAndRead() {
  QtEditBox edit(nullptr);
  edit.show();
  QVERIFY(QFontInfo(edit.font()).fixedPitch());
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  edit.SetText(all);
  QCOMPARE(edit.Text(), all);
  QCOMPARE(edit.text().size(), 256);
  QCOMPARE(edit.text().at(1), QChar(0x263A));
  // Typed glyphs and Latin letters become their bytes.
  edit.SetText("");
  edit.setFocus();
  // (QTest::keyClicks takes Latin-1 only; these come as typed text.)
  for (QChar c : QString::fromUtf8("\u263A\u00E4\u2588A")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
  }
  QCOMPARE(edit.Text(), std::string("\x01\x84\xDB" "A"));
  // A pasted tab is byte 9, shown with its glyph; a euro sign has no byte.
  QApplication::clipboard()->setText(QStringLiteral("\t"));
  edit.paste();
  QCOMPARE(edit.Text(), std::string("\x01\x84\xDB" "A\t"));
  QCOMPARE(edit.text().back(), QChar(0x25CB));
  QApplication::clipboard()->setText(QString::fromUtf8("\u20AC"));
  edit.paste();
  QCOMPARE(edit.Text(), std::string("\x01\x84\xDB" "A\t"));
}

void ControlsTest::errorBoxWithoutSystemError() {
  auto box = BuildErrorBox(std::make_exception_ptr(serial::EComPort(serial::ecLinkRegistration)));
  QCOMPARE(box->windowTitle(), QStringLiteral("veltor1"));
  QCOMPARE(box->text(), QStringLiteral("Link (un)registration failed."));
  QCOMPARE(box->icon(), QMessageBox::Critical);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(box->informativeText().isEmpty());
  box = BuildErrorBox(std::make_exception_ptr(std::runtime_error("Ends with a dot.")));
  QCOMPARE(box->text(), QStringLiteral("Ends with a dot."));
}

void ControlsTest::errorBoxWithSystemError() {
  serial::TComPort port(nullptr);
  std::exception_ptr error;
  try {
    port.OpenPort();  // "COM1" does not exist here
  } catch (...) {
    error = std::current_exception();
  }
  QVERIFY(error);
  auto box = BuildErrorBox(error);
  QCOMPARE(box->text(), QStringLiteral("Unable to open com port (win error code: 2)."));
  QCOMPARE(box->informativeText(),
           QStringLiteral("<small>No such file or directory. Pick a port under Settings &gt; Port1..Port3; VCOM1 to "
                          "VCOM4 are built-in virtual ports to try without hardware.</small>"));
}

void ControlsTest::CloseModalWhen(std::function<bool()> whileOpen, QString* text) {
  auto* poll = new QTimer(this);
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !whileOpen()) return;
    *text = box->text();
    box->accept();
    poll->deleteLater();
  });
  poll->start(5);
}

void ControlsTest::guardShowsTheErrorAndDeliveriesGoOnInsideTheBox() {
  ErrorBoxAsExceptionDisplay display;
  const toolkit::EventLoopServing serving = toolkit::ServeUiQueueFromEventLoop(PostToEventLoop);
  QVERIFY(comm::virt::CreatePair("VBOXA", "VBOXB"));
  serial::TComPort ours(nullptr), far(nullptr);
  ours.SetPort("VBOXA");
  far.SetPort("VBOXB");
  std::string received;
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
  CloseModalWhen([&] { return received == "ping"; }, &shown);
  RunGuarded([&] {
    throw serial::EComPort(serial::ecWriteFile, 5);
    reactionGoesOn = true;  // never reached: the error ends the reaction
  });
  QCOMPARE(shown, QStringLiteral("WriteFile function failed (win error code: 5)."));
  QCOMPARE(received, std::string("ping"));
  QVERIFY(!reactionGoesOn);
  ours.ClosePort();
  far.ClosePort();
}

}  // namespace app::qt

QTEST_MAIN(app::qt::ControlsTest)
#include "controls_test.moc"
