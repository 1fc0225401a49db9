// The window as built: every control at its place with its caption, hint and
// colour, the menu, focus order, ports and hidden LEDs, the background, and
// the ways the program ends (offscreen, so the window has no frame).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/qt/form_veltor.h"
#include "app/qt/serve_from_qt_loop.h"
#include "qt_test_printers.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {
namespace {

// The window, shown, with the UI queue served from the event loop.
class FormTest : public ::testing::Test {
 protected:
  // The serving is a member with its own initializer, so it already stands when the window is made
  // here. If the window does not get exposed, the fatal assertion keeps the test body from
  // running.
  void SetUp() override {
    form = std::make_unique<TForm_veltor>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void OpenAllOnVirtualPorts() {
    // Indexed by n - 1, as channels count from 1: channel 2 gets VCOM2.
    const char* names[] = {"VCOM1", "VCOM2", "VCOM3"};
    for (int n = 1; n <= 3; ++n) {
      form->ComPort(n).SetPort(names[n - 1]);
      form->ComPort(n).OpenPort();
      EXPECT_TRUE(form->ComPort(n).Connected());
    }
  }
  // Finds a control by its object name at whatever depth. A missing one throws with the name in
  // the message, so the test fails readably instead of going on with a null pointer.
  template <typename T>
  T* Child(const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w) throw std::logic_error(std::string("no control ") + name);
    return w;
  }

  // Destroyed in reverse: the window, closing its ports, before the serving.
  const toolkit::EventLoopServing serving = ServeUiQueueFromQtLoop();
  // Empty until SetUp. A test may reset it early to watch the window being destroyed while the
  // serving goes on.
  std::unique_ptr<TForm_veltor> form;
};

TEST_F(FormTest, TheWindow) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Veltor Quandel 24.03.05"));
  EXPECT_EQ(form->Width(), 370);
  EXPECT_EQ(form->Height(), 400);
  // At 661,210 where the screen has room for it there, else inside the
  // screen (the offscreen one is smaller).
  const QRect area = form->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(form->frameGeometry()));
  // The rectangle ends at pixel (1030, 609), so an area that begins at the origin has to be at
  // least 1031 by 610 for the exact position to be checked. On a smaller one the check above, that
  // the frame lies inside, is what remains.
  if (area.contains(QRect(661, 210, 370, 400))) {
    EXPECT_EQ(form->pos(), QPoint(661, 210));
  }
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_FALSE(form->windowIcon().isNull());
  // value(0) gives an invalid size for an empty list, so an icon without sizes fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(form->windowIcon().availableSizes().value(0), QSize(16, 16));
  // It can be made smaller, never larger than its outer 370 x 400.
  form->resize(500, 500);
  // The request for 500 by 500 is cut to the maximum in both directions, while the smaller size
  // below is taken as it is.
  EXPECT_EQ(form->Width(), 370);
  EXPECT_EQ(form->Height(), 400);
  form->resize(200, 150);
  EXPECT_EQ(form->size(), QSize(200, 150));
}

// Where a control sits, with its caption and hint.
struct ControlPlace {
  // Serves as the object name to look for and as the last part of the test's name, so it must be
  // unique and hold nothing but letters, digits and underscores.
  std::string name;
  // Relative to the central widget, so the height of the menu bar plays no part.
  QRect place;
  QString text;
  QString hint;
};

// Builds the expected table of 37 rows: 12 controls for each of three columns, and the reset
// panel. It is called when the tests are registered, outside a running test, so it deals in plain
// values and makes no widget.
std::vector<ControlPlace> ControlPlaces() {
  // What differs between the columns. The names are spelled out and not composed from the number
  // because their case varies: Panel_com1_DTR, but Panel_COM2_DTR. The left edges are 112 apart,
  // which leaves 23 pixels between panels 89 wide.
  struct Column {
    int n, left;
    const char *open, *dtr, *rts, *dsr, *cts, *dcd, *ring, *send, *receive, *tx, *rx, *interval;
  };
  const Column columns[] = {
      {1, 24, "Panel_com1open", "Panel_com1_DTR", "Panel_com1_RTS", "Panel_com1_DSR", "Panel_com1_CTS",
       "Panel_com1_DCD", "Panel_com1_ring", "Edit_COM1_Send", "Edit_COM1_receive", "Edit_COM1_TX_Count",
       "Edit_COM1_RX_Count", "Panel_COM1_Send_intervall"},
      {2, 136, "Panel_com2open", "Panel_COM2_DTR", "Panel_COM2_RTS", "Panel_COM2_DSR", "Panel_COM2_CTS",
       "Panel_COM2_DCD", "Panel_COM2_RING", "Edit_COM2_Send", "Edit_COM2_Receive", "Edit_COM2_TX_Count",
       "Edit_COM2_RX_Count", "Panel_COM2_Send_Intervall"},
      {3, 248, "Panel_COM3open", "Panel_COM3_DTR", "Panel_COM3_RTS", "Panel_COM3_DSR", "Panel_COM3_CTS",
       "Panel_COM3_DCD", "Panel_COM3_RING", "Edit_COM3_Send", "Edit_COM3_Receive", "Edit_COM3_TX_Count",
       "Edit_COM3_RX_Count", "Panel_COM3_Send_Intervall"},
  };
  std::vector<ControlPlace> rows;
  for (const Column& c : columns) {
    const QString d = QString::number(c.n);
    // Adds one control of the current column; the left edge comes from the column and the width is
    // 89 throughout.
    auto row = [&](const char* name, int top, int height, const QString& text, const QString& hint) {
      rows.push_back({name, QRect(c.left, top, 89, height), text, hint});
    };
    // COM1 in each column, not the column's own number: the three ports start out with the same
    // port name, as the Ports test checks.
    row(c.open, 16, 17, "Open COM1", "");
    row(c.dtr, 48, 17, "DTR", "");
    row(c.rts, 72, 17, "RTS", "");
    row(c.dsr, 96, 17, "DSR", "");
    row(c.cts, 120, 17, "CTS", "");
    row(c.dcd, 144, 17, "DCD", "");
    row(c.ring, 168, 17, "RING", "");
    row(c.send, 192, 20, "", "DATA TXD Port " + d);
    row(c.receive, 224, 20, "", "DATA RXD Port " + d);
    row(c.tx, 272, 20, "0", "Send Counter Port " + d);
    row(c.rx, 296, 20, "0", "received Bytes Port " + d);
    // The 300ms in the hint has to agree with the interval of the channel's timer, which the Ports
    // test checks separately.
    row(c.interval, 320, 17, "Send-Intervall", "Send-Intervall DATA TXD Port " + d + ": 300ms");
  }
  // In the middle column, between the receive box, which ends at 224 + 20 = 244, and the count box
  // that starts at 272.
  rows.push_back({"Panel_Reset_Counter", QRect(136, 248, 89, 17), "Reset", "Reset Counter"});
  return rows;
}

// Takes the parameter through WithParamInterface because FormTest is already a gtest Test;
// TestWithParam would bring in a second one.
class FormControl : public FormTest, public ::testing::WithParamInterface<ControlPlace> {};

TEST_P(FormControl, SitsAtItsPlaceWithItsCaptionHintAndLook) {
  const ControlPlace& c = GetParam();
  const QString name = QString::fromStdString(c.name);
  // A plain findChild instead of Child, so that a missing control is reported by the assertion
  // below.
  QWidget* w = form->findChild<QWidget*>(name);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), form->centralWidget());
  EXPECT_EQ(w->geometry(), c.place);
  EXPECT_EQ(w->toolTip(), c.hint);
  EXPECT_TRUE(w->isVisible());
  // dynamic_cast, since neither QtPanel nor QtEditBox declares Q_OBJECT, which qobject_cast needs.
  if (auto* panel = dynamic_cast<QtPanel*>(w)) {
    EXPECT_EQ(panel->text(), c.text);
    EXPECT_EQ(panel->Color(), clBtnFace);
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(panel->font().pixelSize(), 11);
  } else {
    auto* edit = dynamic_cast<QtEditBox*>(w);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), c.text);
    EXPECT_TRUE(edit->hasFrame());
    EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
    EXPECT_EQ(edit->font().pixelSize(), 12);
    // The count boxes match neither word, so they are expected to be enabled and writable. A send
    // box is disabled but not read-only, a receive box read-only but enabled.
    const bool send = name.contains("Send") && !name.contains("Intervall", Qt::CaseInsensitive);
    // Without its first letter the word matches both Edit_COM1_receive and Edit_COM2_Receive.
    const bool receive = name.contains("eceive");
    EXPECT_EQ(edit->isEnabled(), !send);
    EXPECT_EQ(edit->ReadOnly(), receive);
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, FormControl, ::testing::ValuesIn(ControlPlaces()),
                         [](const auto& row) { return row.param.name; });

TEST_F(FormTest, Menu) {
  const QList<QAction*> bar = form->menuBar()->actions();
  EXPECT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[0]->text(), QStringLiteral("File"));
  EXPECT_EQ(bar[1]->text(), QStringLiteral("Settings"));
  // Joins object name and caption of each entry, so one comparison covers both, and the order and
  // number of the entries too.
  auto items = [](QAction* a) {
    QStringList names;
    for (QAction* item : a->menu()->actions()) names << item->objectName() + "=" + item->text();
    return names;
  };
  EXPECT_EQ(items(bar[0]), (QStringList{"SaveINI1=Save INI", "EXIT1=Exit"}));
  EXPECT_EQ(items(bar[1]), (QStringList{"SER11=Port1", "SER21=Port2", "SER31=Port3"}));
  EXPECT_EQ(bar[0]->menu()->objectName(), QStringLiteral("File1"));
  EXPECT_EQ(bar[1]->menu()->objectName(), QStringLiteral("Settings1"));
}

TEST_F(FormTest, FocusOrder) {
  const QStringList expected = {"Edit_COM1_Send",     "Edit_COM1_receive",  "Edit_COM2_Send",
                                "Edit_COM2_Receive",  "Edit_COM3_Send",     "Edit_COM3_Receive",
                                "Edit_COM1_RX_Count", "Edit_COM1_TX_Count", "Edit_COM2_TX_Count",
                                "Edit_COM2_RX_Count", "Edit_COM3_TX_Count", "Edit_COM3_RX_Count"};
  QStringList chain;
  QWidget* w = Child<QWidget>("Edit_COM1_Send");
  // The focus chain is a ring that also holds panels and other widgets, so just the line edits are
  // noted. The walk ends once as many are found as expected, or on coming back to the start.
  do {
    if (qobject_cast<QLineEdit*>(w)) chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w && chain.size() < expected.size() && w->objectName() != "Edit_COM1_Send");
  // The order is not the same in each column: the first has its RX count before its TX count, the
  // other two the reverse.
  EXPECT_EQ(chain, expected);
  // A disabled send box is skipped: tabbing from the first receive box
  // lands on the second receive box.
  Child<QWidget>("Edit_COM1_receive")->setFocus();
  // Tab is sent to whatever has the focus now, so the line also relies on setFocus having taken
  // effect.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_COM2_Receive"));
}

TEST_F(FormTest, Ports) {
  for (int n = 1; n <= 3; ++n) {
    serial::TComPort& port = form->ComPort(n);
    EXPECT_EQ(QString::fromStdString(port.Name()), QStringLiteral("ComPort%1").arg(n));
    EXPECT_EQ(port.Port(), std::string("COM1"));
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.BaudRate(), serial::br9600);
    EXPECT_EQ(port.DataBits(), serial::dbEight);
    EXPECT_EQ(port.StopBits(), serial::sbOneStopBit);
    EXPECT_EQ(port.Parity().Bits(), serial::prNone);
    EXPECT_FALSE(port.FlowControl().OutCTSFlow());
    EXPECT_FALSE(port.FlowControl().OutDSRFlow());
    EXPECT_EQ(port.FlowControl().ControlDTR(), serial::dtrDisable);
    EXPECT_EQ(port.FlowControl().ControlRTS(), serial::rtsDisable);
    EXPECT_FALSE(port.FlowControl().XonXoffOut());
    EXPECT_FALSE(port.FlowControl().XonXoffIn());
    EXPECT_TRUE(port.Events() == serial::kAllComEvents);
    EXPECT_EQ(port.SyncMethod(), serial::smThreadSync);
    // OnError reports a device that vanished while open.
    EXPECT_TRUE(port.OnAfterOpen && port.OnAfterClose && port.OnRxChar && port.OnTxEmpty && port.OnError);
    // An empty handler converts to false: the form must leave these three unassigned.
    EXPECT_TRUE(!port.OnCTSChange && !port.OnRing && !port.OnRxBuf);
    TPortChannel& channel = form->Channel(n);
    EXPECT_EQ(channel.Number(), n);
    // Compares addresses: the channel has to work on the form's own port, not on another one set
    // up alike.
    EXPECT_EQ(&channel.Port(), &port);
    EXPECT_EQ(channel.SettingsFile(), QStringLiteral("/comport%1.ini").arg(n).toStdString());
    EXPECT_EQ(channel.RxCount, 0);
    EXPECT_EQ(channel.TxCount, 0);
    EXPECT_FALSE(channel.IntervalOn);
    EXPECT_FALSE(channel.Controls().timer.Enabled());
    EXPECT_EQ(channel.Controls().timer.Interval(), 300);
  }
}

TEST_F(FormTest, HiddenLeds) {
  // Runs parallel to names below: entry s of both describes the same LED, so a change of order has
  // to be made in both. The DCD panel goes with the signal called lsRLSD.
  const std::pair<SignalPanel, controls::TComLedSignal> kinds[] = {{SignalPanel::kDsr, controls::lsDSR},
                                                                     {SignalPanel::kCts, controls::lsCTS},
                                                                     {SignalPanel::kDcd, controls::lsRLSD},
                                                                     {SignalPanel::kRing, controls::lsRing}};
  const char* names[] = {"DSR", "CTS", "DCD", "RING"};
  for (int n = 1; n <= 3; ++n) {
    for (int s = 0; s < 4; ++s) {
      controls::TComLed& led = form->Led(n, kinds[s].first);
      const QString name = QStringLiteral("Com%1Led_%2").arg(n).arg(names[s]);
      EXPECT_EQ(QString::fromStdString(led.Name()), name);
      // The window itself is shown, so a false here means that the LED is hidden and not merely
      // that its parent is.
      EXPECT_FALSE(Child<QWidget>(name.toLatin1().constData())->isVisible());
      EXPECT_EQ(led.Kind(), controls::lkRedLight);
      EXPECT_EQ(led.RingDuration(), 1000);
      EXPECT_EQ(led.LedSignal(), kinds[s].second);
      EXPECT_EQ(led.ComPort(), &form->ComPort(n));
      // A function object converts to bool explicitly, hence the cast.
      EXPECT_TRUE(static_cast<bool>(led.OnChange));
    }
  }
  EXPECT_FALSE(Child<QWidget>("Image1")->isVisible());
  EXPECT_EQ(Child<QWidget>("Image1")->geometry(), QRect(248, 248, 33, 25));
}

TEST_F(FormTest, BackgroundTwelveTilesAtTheInitialSize) {
  // repaint paints before it returns, so the tiles read next belong to this size.
  form->centralWidget()->repaint();
  // The step is 130 across and 129 down. Within 370 by 400 the last column starts at 260 and the
  // last row at 387; the next would start at 390 and 516. The comparison also fixes the order, row
  // by row.
  const std::vector<TilePoint> expected = {{0, 0},   {130, 0},   {260, 0},   {0, 129}, {130, 129}, {260, 129},
                                           {0, 258}, {130, 258}, {260, 258}, {0, 387}, {130, 387}, {260, 387}};
  EXPECT_TRUE(form->TilesDrawnLastPaint() == expected);
  // The tile shows through between the controls: blue, not the window colour.
  const QImage shot = form->centralWidget()->grab().toImage();
  // Clear of the controls, the nearest of which starts at (24, 16).
  const QColor at = shot.pixelColor(5, 5);
  // The margin of 40 rules out a grey, in which red and blue are about equal.
  EXPECT_TRUE(at.blue() > at.red() + 40) << qPrintable(at.name());
}

TEST_F(FormTest, BackgroundFewerTilesWhenSmaller) {
  form->resize(250, 250);
  form->centralWidget()->repaint();
  // At 250 by 250 tiles start at 0 and 130 across and at 0 and 129 down: two by two.
  EXPECT_EQ(form->TilesDrawnLastPaint().size(), std::size_t{4});
  form->resize(120, 100);
  form->centralWidget()->repaint();
  // 120 by 100 is less than one tile, so the one at the origin covers it.
  EXPECT_EQ(form->TilesDrawnLastPaint().size(), std::size_t{1});
}

TEST_F(FormTest, ExitClosesEveryPortThenTheWindow) {
  OpenAllOnVirtualPorts();
  std::vector<int> closed;
  for (int n = 1; n <= 3; ++n) {
    // Watch the close reactions run in order while the window still stands.
    auto chained = form->ComPort(n).OnAfterClose;
    // Wraps the form's own reaction and calls it last, so closing still does its usual work while
    // the order is noted.
    form->ComPort(n).OnAfterClose = [this, n, chained, &closed](toolkit::TComponent* sender) {
      EXPECT_TRUE(form->isVisible());
      closed.push_back(n);
      chained(sender);
    };
  }
  Child<QAction>("EXIT1")->trigger();
  // No event loop runs between the trigger and this check, so Exit has to finish inside the call.
  // Equal vectors also mean that each port closed exactly once.
  EXPECT_EQ(closed, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(FormTest, ClosingTheWindowWithOpenPortsClosesThem) {
  OpenAllOnVirtualPorts();
  // close returns true when the window accepts the request, so open ports must not make it refuse.
  EXPECT_TRUE(form->close());
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(form->ComPort(n).Connected());
}

TEST_F(FormTest, DestroyingTheWindowWithOpenPortsReleasesThem) {
  OpenAllOnVirtualPorts();
  // Traffic in flight while the window goes.
  form->ComPort(1).WriteText("to VCOM2");
  form->ComPort(2).SetDtrLine(true);
  // Destroys the window with the serving still in place, so what the write and the DTR change left
  // queued may come up after its ports are gone.
  form.reset();
  for (const char* name : {"VCOM1", "VCOM2", "VCOM3"}) {
    // Opening the same name again is the proof of release. The port lives for one round of the
    // loop, so no name stays held by the test itself.
    serial::TComPort again(nullptr);
    again.SetPort(name);
    EXPECT_NO_THROW(again.OpenPort()) << name << " is still held";
    EXPECT_TRUE(again.Connected()) << name;
  }
}

}  // namespace
}  // namespace app::qt
