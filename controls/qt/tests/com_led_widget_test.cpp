// The LED as painted on screen (offscreen platform): the glyph of its state,
// the transparent background showing the parent, GlyphOff while disabled.
#include "controls/qt/com_led_widget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "qt_test_printers.h"

namespace controls {
namespace {

struct Painted {
  const char* name;
  TLedKind kind;
  bool on;
  bool enabled;
  QColor centre;
};

class ComLedWidgetPaint : public ::testing::TestWithParam<Painted> {};

TEST_P(ComLedWidgetPaint, PaintsTheGlyphOfItsStateWithTheBackgroundLeftOut) {
  const Painted& row = GetParam();
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette p = parent.palette();
  p.setColor(QPalette::Window, Qt::white);
  parent.setPalette(p);
  parent.resize(40, 40);
  TComLedWidget led(&parent);
  EXPECT_EQ(led.size(), QSize(25, 25));
  led.Led().SetKind(row.kind);
  led.Led().SetState(row.on ? lsOn : lsOff);
  led.setEnabled(row.enabled);
  EXPECT_EQ(led.Led().Enabled(), row.enabled);
  const QImage shot = parent.grab().toImage();
  // The 15 x 15 glyph sits in the middle of the 25 x 25 control.
  EXPECT_EQ(shot.pixelColor(12, 12), row.centre);
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));  // the glyph's corner: transparent
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));  // outside the glyph
}

INSTANTIATE_TEST_SUITE_P(States, ComLedWidgetPaint,
                         ::testing::Values(Painted{"RedOn", lkRedLight, true, true, QColor(255, 0, 0)},
                                           Painted{"RedOff", lkRedLight, false, true, QColor(128, 0, 0)},
                                           Painted{"RedOnDisabled", lkRedLight, true, false, QColor(128, 0, 0)},
                                           Painted{"GreenOn", lkGreenLight, true, true, QColor(0, 255, 0)},
                                           Painted{"YellowOn", lkYellowLight, true, true, QColor(255, 255, 0)},
                                           Painted{"BlueOff", lkBlueLight, false, true, QColor(0, 0, 128)}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ComLedWidgetTest, ARingLightsItAndTheRingTimerPutsItOut) {
  // Without a port the state is written; the ring timer is driven by the
  // LED's link callback, reached here as the port would reach it.
  TComLedWidget led;
  led.Led().SetRingDuration(50);
  led.Led().SetLedSignal(lsRing);
  std::vector<TLedState> changes;
  led.Led().OnChange = [&](toolkit::TComponent*, TLedState s) { changes.push_back(s); };
  led.Led().Link().RingNotify(nullptr);
  EXPECT_EQ(led.Led().State(), lsOn);
  EXPECT_TRUE(QTest::qWaitFor([&] { return led.Led().State() == lsOff; }, 5000));
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

}  // namespace
}  // namespace controls
