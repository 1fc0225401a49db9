// The interval timer on Qt's event loop (offscreen): the promises of
// IntervalTimer kept by a real QTimer.
#include "controls/qt/qt_interval_timer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace controls {
namespace {

TEST(QtIntervalTimerTest, StartingItWhileItRunsKeepsThePeriod) {
  QtIntervalTimer timer;
  timer.SetInterval(120);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  // Starting it again every 30 ms must not push the tick away.
  QTimer again;
  QObject::connect(&again, &QTimer::timeout, [&] { timer.SetEnabled(true); });
  again.start(30);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
}

TEST(QtIntervalTimerTest, AStoppedTimerAndAnIntervalOfZeroNeverFire) {
  QtIntervalTimer stopped;
  stopped.SetInterval(10);
  int ticks = 0;
  stopped.OnTimer = [&] { ++ticks; };
  stopped.SetEnabled(false);
  EXPECT_FALSE(stopped.Enabled());
  QtIntervalTimer zero;
  zero.SetInterval(0);
  int zeroTicks = 0;
  zero.OnTimer = [&] { ++zeroTicks; };
  zero.SetEnabled(true);
  EXPECT_TRUE(zero.Enabled());
  // While a 10 ms reference ticks five times, neither fires.
  QtIntervalTimer reference;
  reference.SetInterval(10);
  int referenceTicks = 0;
  reference.OnTimer = [&] { ++referenceTicks; };
  reference.SetEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return referenceTicks >= 5; }, 5000));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(zeroTicks, 0);
  reference.SetEnabled(false);
  reference.SetEnabled(false);
  const int after = referenceTicks;
  stopped.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
  EXPECT_EQ(referenceTicks, after);
}

}  // namespace
}  // namespace controls
