// The LED as painted on screen (offscreen platform): the glyph of its state,
// the transparent background showing the parent, GlyphOff while disabled.
#include <QTest>

#include "controls/qt/com_led_widget.h"

namespace controls {

class ComLedWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void paintsTheGlyphOfItsStateWithTheBackgroundLeftOut_data();
  void paintsTheGlyphOfItsStateWithTheBackgroundLeftOut();
  void aRingLightsItAndTheRingTimerPutsItOut();
};

void ComLedWidgetTest::paintsTheGlyphOfItsStateWithTheBackgroundLeftOut_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("on");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QColor>("centre");
  QTest::newRow("red on") << int(lkRedLight) << true << true << QColor(255, 0, 0);
  QTest::newRow("red off") << int(lkRedLight) << false << true << QColor(128, 0, 0);
  QTest::newRow("red on, disabled") << int(lkRedLight) << true << false << QColor(128, 0, 0);
  QTest::newRow("green on") << int(lkGreenLight) << true << true << QColor(0, 255, 0);
  QTest::newRow("yellow on") << int(lkYellowLight) << true << true << QColor(255, 255, 0);
  QTest::newRow("blue off") << int(lkBlueLight) << false << true << QColor(0, 0, 128);
}

void ComLedWidgetTest::paintsTheGlyphOfItsStateWithTheBackgroundLeftOut() {
  QFETCH(int, kind);
  QFETCH(bool, on);
  QFETCH(bool, enabled);
  QFETCH(QColor, centre);
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette p = parent.palette();
  p.setColor(QPalette::Window, Qt::white);
  parent.setPalette(p);
  parent.resize(40, 40);
  TComLedWidget led(&parent);
  QCOMPARE(led.size(), QSize(25, 25));
  led.Led().SetKind(static_cast<TLedKind>(kind));
  led.Led().SetState(on ? lsOn : lsOff);
  led.setEnabled(enabled);
  QCOMPARE(led.Led().Enabled(), enabled);
  const QImage shot = parent.grab().toImage();
  // The 15 x 15 glyph sits in the middle of the 25 x 25 control.
  QCOMPARE(shot.pixelColor(12, 12), centre);
  QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::white));    // the glyph's corner: transparent
  QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::white));    // outside the glyph
}

void ComLedWidgetTest::aRingLightsItAndTheRingTimerPutsItOut() {
  // Without a port the state is written; the ring timer is driven by the
  // LED's link callback, reached here as the port would reach it.
  TComLedWidget led;
  led.Led().SetRingDuration(50);
  led.Led().SetLedSignal(lsRing);
  std::vector<TLedState> changes;
  led.Led().OnChange = [&](toolkit::TComponent*, TLedState s) { changes.push_back(s); };
  led.Led().Link().RingNotify(nullptr);
  QCOMPARE(led.Led().State(), lsOn);
  QTRY_COMPARE_WITH_TIMEOUT(led.Led().State(), lsOff, 5000);
  QCOMPARE(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

}  // namespace controls

QTEST_MAIN(controls::ComLedWidgetTest)
#include "com_led_widget_test.moc"
