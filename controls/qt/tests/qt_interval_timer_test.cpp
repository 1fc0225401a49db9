// The interval timer on Qt's event loop (offscreen): the promises of
// IntervalTimer kept by a real QTimer.
#include "controls/qt/qt_interval_timer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace controls {
namespace {

// A stopped timer of `milliseconds` that counts its ticks.
struct CountingTimer {
  explicit CountingTimer(int milliseconds) {
    timer.SetInterval(milliseconds);
    timer.OnTimer = [this] { ++ticks; };
  }
  QtIntervalTimer timer;
  int ticks = 0;
};

TEST(QtIntervalTimerTest, StartingItWhileItRunsKeepsThePeriod) {
  CountingTimer counting(120);
  counting.timer.SetEnabled(true);
  EXPECT_TRUE(counting.timer.Enabled());
  // Starting it again every 30 ms must not push the tick away.
  QTimer again;
  QObject::connect(&again, &QTimer::timeout, [&] { counting.timer.SetEnabled(true); });
  again.start(30);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counting.ticks >= 2; }, 5000));
}

TEST(QtIntervalTimerTest, AStoppedTimerAndAnIntervalOfZeroNeverFire) {
  CountingTimer stopped(10), zero(0), reference(10);
  stopped.timer.SetEnabled(false);
  EXPECT_FALSE(stopped.timer.Enabled());
  zero.timer.SetEnabled(true);
  EXPECT_TRUE(zero.timer.Enabled());
  // While a 10 ms reference ticks five times, neither fires.
  reference.timer.SetEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reference.ticks >= 5; }, 5000));
  EXPECT_EQ(stopped.ticks, 0);
  EXPECT_EQ(zero.ticks, 0);
  reference.timer.SetEnabled(false);
  reference.timer.SetEnabled(false);
  const int after = reference.ticks;
  stopped.timer.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.ticks >= 3; }, 5000));
  EXPECT_EQ(reference.ticks, after);
}

}  // namespace
}  // namespace controls
