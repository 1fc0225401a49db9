// The channel's interval timer on Qt's event loop.
#pragma once

#include "app/control_ops.h"
#include "controls/qt/qt_interval_timer.h"

namespace app::qt {

class QtTimer final : public Timer {
 public:
  explicit QtTimer(int intervalMs) {
    timer_.SetInterval(intervalMs);
    // Errors of the reaction go to the error box (QtIntervalTimer's guard).
    timer_.OnTimer = [this] {
      if (OnTimer) OnTimer();
    };
  }
  bool Enabled() const override { return timer_.Enabled(); }
  void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
  int Interval() const { return timer_.Interval(); }

 private:
  controls::QtIntervalTimer timer_;
};

}  // namespace app::qt
