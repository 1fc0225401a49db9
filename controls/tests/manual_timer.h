// The one fake timer of the tests (the LEDs' ring timer, the channels'
// interval timer): it keeps IntervalTimer's promises, and its periods pass
// when the test says so.
#pragma once

#include "controls/interval_timer.h"

namespace controls::testing {

class ManualTimer : public IntervalTimer {
 public:
  explicit ManualTimer(int milliseconds = 0) : interval_(milliseconds) {}
  int Interval() const override { return interval_; }
  void SetInterval(int milliseconds) override { interval_ = milliseconds; }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_) ++starts_;
    enabled_ = enabled;
  }

  // One period has passed: raises OnTimer if the timer runs with an interval
  // above 0. False when it did not fire.
  bool Elapse() {
    if (!enabled_ || interval_ <= 0) return false;
    if (OnTimer) OnTimer();
    return true;
  }
  // How often it was started from stopped (a start while running is none).
  int Starts() const { return starts_; }

 private:
  int interval_;
  bool enabled_ = false;
  int starts_ = 0;
};

}  // namespace controls::testing
