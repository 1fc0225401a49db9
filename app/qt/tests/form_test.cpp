// The window as built: every control at its place with its caption, hint and
// colour, the menu, focus order, ports and hidden LEDs, the background, and
// the ways the program ends (offscreen, so the window has no frame).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <optional>

#include "app/qt/form_veltor.h"
#include "app/qt/post_to_event_loop.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void theWindow();
  void controls_data();
  void controls();
  void menu();
  void focusOrder();
  void ports();
  void hiddenLeds();
  void backgroundTwelveTilesAtTheInitialSize();
  void backgroundFewerTilesWhenSmaller();
  void exitClosesEveryPortThenTheWindow();
  void closingTheWindowWithOpenPortsClosesThem();
  void destroyingTheWindowWithOpenPorts();

 private:
  void OpenAllOnVirtualPorts();
  template <typename T>
  T* Child(const char* name) {
    T* w = form_->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s", name);
    return w;
  }

  std::optional<toolkit::EventLoopServing> serving_;
  std::unique_ptr<TForm_veltor> form_;
};

void FormTest::init() {
  serving_.emplace(toolkit::ServeUiQueueFromEventLoop(PostToEventLoop));
  form_ = std::make_unique<TForm_veltor>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void FormTest::cleanup() {
  form_.reset();
  serving_.reset();
}

void FormTest::theWindow() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Veltor Quandel 24.03.05"));
  QCOMPARE(form_->Width(), 370);
  QCOMPARE(form_->Height(), 400);
  // At 661,210 where the screen has room for it there, else inside the
  // screen (the offscreen one is smaller).
  const QRect area = form_->screen()->availableGeometry();
  QVERIFY(area.contains(form_->frameGeometry()));
  if (area.contains(QRect(661, 210, 370, 400))) QCOMPARE(form_->pos(), QPoint(661, 210));
  QCOMPARE(form_->font().pixelSize(), 11);
  QVERIFY(!form_->windowIcon().isNull());
  QCOMPARE(form_->windowIcon().availableSizes().value(0), QSize(16, 16));
  // It can be made smaller, never larger than its outer 370 x 400.
  form_->resize(500, 500);
  QCOMPARE(form_->Width(), 370);
  QCOMPARE(form_->Height(), 400);
  form_->resize(200, 150);
  QCOMPARE(form_->size(), QSize(200, 150));
}

void FormTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("hint");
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
  for (const Column& c : columns) {
    const QString d = QString::number(c.n);
    auto row = [&](const char* name, int top, int height, const QString& text, const QString& hint) {
      QTest::newRow(name) << QString::fromLatin1(name) << QRect(c.left, top, 89, height) << text << hint;
    };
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
    row(c.interval, 320, 17, "Send-Intervall", "Send-Intervall DATA TXD Port " + d + ": 300ms");
  }
  QTest::newRow("Panel_Reset_Counter") << QStringLiteral("Panel_Reset_Counter") << QRect(136, 248, 89, 17)
                                       << QStringLiteral("Reset") << QStringLiteral("Reset Counter");
}

void FormTest::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  QFETCH(QString, text);
  QFETCH(QString, hint);
  QWidget* w = form_->findChild<QWidget*>(name);
  QVERIFY(w);
  QCOMPARE(w->parentWidget(), form_->centralWidget());
  QCOMPARE(w->geometry(), place);
  QCOMPARE(w->toolTip(), hint);
  QVERIFY(w->isVisible());
  if (auto* panel = dynamic_cast<QtPanel*>(w)) {
    QCOMPARE(panel->text(), text);
    QCOMPARE(panel->Color(), clBtnFace);
    QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
    QCOMPARE(panel->font().pixelSize(), 11);
  } else {
    auto* edit = dynamic_cast<QtEditBox*>(w);
    QVERIFY(edit);
    QCOMPARE(edit->text(), text);
    QVERIFY(edit->hasFrame());
    QVERIFY(QFontInfo(edit->font()).fixedPitch());
    QCOMPARE(edit->font().pixelSize(), 12);
    const bool send = name.contains("Send") && !name.contains("Intervall", Qt::CaseInsensitive);
    const bool receive = name.contains("eceive");
    QCOMPARE(edit->isEnabled(), !send);
    QCOMPARE(edit->ReadOnly(), receive);
  }
}

void FormTest::menu() {
  const QList<QAction*> bar = form_->menuBar()->actions();
  QCOMPARE(bar.size(), 2);
  QCOMPARE(bar[0]->text(), QStringLiteral("File"));
  QCOMPARE(bar[1]->text(), QStringLiteral("Settings"));
  auto items = [](QAction* a) {
    QStringList names;
    for (QAction* item : a->menu()->actions()) names << item->objectName() + "=" + item->text();
    return names;
  };
  QCOMPARE(items(bar[0]), (QStringList{"SaveINI1=Save INI", "EXIT1=Exit"}));
  QCOMPARE(items(bar[1]), (QStringList{"SER11=Port1", "SER21=Port2", "SER31=Port3"}));
  QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("File1"));
  QCOMPARE(bar[1]->menu()->objectName(), QStringLiteral("Settings1"));
}

void FormTest::focusOrder() {
  const QStringList expected = {"Edit_COM1_Send",     "Edit_COM1_receive",  "Edit_COM2_Send",
                                "Edit_COM2_Receive",  "Edit_COM3_Send",     "Edit_COM3_Receive",
                                "Edit_COM1_RX_Count", "Edit_COM1_TX_Count", "Edit_COM2_TX_Count",
                                "Edit_COM2_RX_Count", "Edit_COM3_TX_Count", "Edit_COM3_RX_Count"};
  QStringList chain;
  QWidget* w = Child<QWidget>("Edit_COM1_Send");
  do {
    if (qobject_cast<QLineEdit*>(w)) chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w && chain.size() < expected.size() && w->objectName() != "Edit_COM1_Send");
  QCOMPARE(chain, expected);
  // A disabled send box is skipped: tabbing from the first receive box
  // lands on the second receive box.
  Child<QWidget>("Edit_COM1_receive")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_COM2_Receive"));
}

void FormTest::ports() {
  for (int n = 1; n <= 3; ++n) {
    serial::TComPort& port = form_->ComPort(n);
    QCOMPARE(QString::fromStdString(port.Name()), QStringLiteral("ComPort%1").arg(n));
    QCOMPARE(port.Port(), std::string("COM1"));
    QVERIFY(!port.Connected());
    QCOMPARE(port.BaudRate(), serial::br9600);
    QCOMPARE(port.DataBits(), serial::dbEight);
    QCOMPARE(port.StopBits(), serial::sbOneStopBit);
    QCOMPARE(port.Parity().Bits(), serial::prNone);
    QVERIFY(!port.FlowControl().OutCTSFlow());
    QVERIFY(!port.FlowControl().OutDSRFlow());
    QCOMPARE(port.FlowControl().ControlDTR(), serial::dtrDisable);
    QCOMPARE(port.FlowControl().ControlRTS(), serial::rtsDisable);
    QVERIFY(!port.FlowControl().XonXoffOut());
    QVERIFY(!port.FlowControl().XonXoffIn());
    QVERIFY(port.Events() == serial::kAllComEvents);
    QCOMPARE(port.SyncMethod(), serial::smThreadSync);
    // OnError reports a device that vanished while open.
    QVERIFY(port.OnAfterOpen && port.OnAfterClose && port.OnRxChar && port.OnTxEmpty && port.OnError);
    QVERIFY(!port.OnCTSChange && !port.OnRing && !port.OnRxBuf);
    TPortChannel& channel = form_->Channel(n);
    QCOMPARE(channel.Number(), n);
    QCOMPARE(&channel.Port(), &port);
    QCOMPARE(channel.SettingsFile(), QStringLiteral("/comport%1.ini").arg(n).toStdString());
    QCOMPARE(channel.RxCount, 0);
    QCOMPARE(channel.TxCount, 0);
    QVERIFY(!channel.IntervalOn);
    QVERIFY(!channel.Controls().timer.Enabled());
    QCOMPARE(channel.Controls().timer.Interval(), 300);
  }
}

void FormTest::hiddenLeds() {
  const std::pair<SignalPanel, controls::TComLedSignal> kinds[] = {{SignalPanel::kDsr, controls::lsDSR},
                                                                     {SignalPanel::kCts, controls::lsCTS},
                                                                     {SignalPanel::kDcd, controls::lsRLSD},
                                                                     {SignalPanel::kRing, controls::lsRing}};
  const char* names[] = {"DSR", "CTS", "DCD", "RING"};
  for (int n = 1; n <= 3; ++n) {
    for (int s = 0; s < 4; ++s) {
      controls::TComLed& led = form_->Led(n, kinds[s].first);
      const QString name = QStringLiteral("Com%1Led_%2").arg(n).arg(names[s]);
      QCOMPARE(QString::fromStdString(led.Name()), name);
      QVERIFY(!Child<QWidget>(name.toLatin1().constData())->isVisible());
      QCOMPARE(led.Kind(), controls::lkRedLight);
      QCOMPARE(led.RingDuration(), 1000);
      QCOMPARE(led.LedSignal(), kinds[s].second);
      QCOMPARE(led.ComPort(), &form_->ComPort(n));
      QVERIFY(static_cast<bool>(led.OnChange));
    }
  }
  QVERIFY(!Child<QWidget>("Image1")->isVisible());
  QCOMPARE(Child<QWidget>("Image1")->geometry(), QRect(248, 248, 33, 25));
}

void FormTest::backgroundTwelveTilesAtTheInitialSize() {
  form_->centralWidget()->repaint();
  const std::vector<TilePoint> expected = {{0, 0},   {130, 0},   {260, 0},   {0, 129}, {130, 129}, {260, 129},
                                           {0, 258}, {130, 258}, {260, 258}, {0, 387}, {130, 387}, {260, 387}};
  QVERIFY(form_->TilesDrawnLastPaint() == expected);
  // The tile shows through between the controls: blue, not the window colour.
  const QImage shot = form_->centralWidget()->grab().toImage();
  const QColor at = shot.pixelColor(5, 5);
  QVERIFY2(at.blue() > at.red() + 40, qPrintable(at.name()));
}

void FormTest::backgroundFewerTilesWhenSmaller() {
  form_->resize(250, 250);
  form_->centralWidget()->repaint();
  QCOMPARE(form_->TilesDrawnLastPaint().size(), std::size_t{4});
  form_->resize(120, 100);
  form_->centralWidget()->repaint();
  QCOMPARE(form_->TilesDrawnLastPaint().size(), std::size_t{1});
}

void FormTest::OpenAllOnVirtualPorts() {
  const char* names[] = {"VCOM1", "VCOM2", "VCOM3"};
  for (int n = 1; n <= 3; ++n) {
    form_->ComPort(n).SetPort(names[n - 1]);
    form_->ComPort(n).OpenPort();
    QVERIFY(form_->ComPort(n).Connected());
  }
}

void FormTest::exitClosesEveryPortThenTheWindow() {
  OpenAllOnVirtualPorts();
  std::vector<int> closed;
  for (int n = 1; n <= 3; ++n) {
    // Watch the close reactions run in order while the window still stands.
    auto chained = form_->ComPort(n).OnAfterClose;
    form_->ComPort(n).OnAfterClose = [this, n, chained, &closed](toolkit::TComponent* sender) {
      QVERIFY(form_->isVisible());
      closed.push_back(n);
      chained(sender);
    };
  }
  Child<QAction>("EXIT1")->trigger();
  QCOMPARE(closed, (std::vector<int>{1, 2, 3}));
  QVERIFY(!form_->isVisible());
}

void FormTest::closingTheWindowWithOpenPortsClosesThem() {
  OpenAllOnVirtualPorts();
  QVERIFY(form_->close());
  for (int n = 1; n <= 3; ++n) QVERIFY(!form_->ComPort(n).Connected());
}

void FormTest::destroyingTheWindowWithOpenPorts() {
  OpenAllOnVirtualPorts();
  // Traffic in flight while the window goes.
  form_->ComPort(1).WriteText("to VCOM2");
  form_->ComPort(2).SetDtrLine(true);
  form_.reset();
}

}  // namespace app::qt

QTEST_MAIN(app::qt::FormTest)
#include "form_test.moc"
