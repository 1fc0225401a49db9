// IntervalTimer on a QTimer of the UI thread's event loop. What OnTimer
// raises goes to the application's exception display.
#pragma once

#include <QTimer>

#include "controls/interval_timer.h"

namespace controls {

class QtIntervalTimer final : public IntervalTimer {
 public:
  QtIntervalTimer();
  int Interval() const override { return interval_; }
  void SetInterval(int milliseconds) override;
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;

 private:
  void Restart();
  void Tick();

  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace controls
