#include "controls/qt/qt_interval_timer.h"

#include "toolkit/exception_display.h"

namespace controls {

QtIntervalTimer::QtIntervalTimer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

void QtIntervalTimer::SetInterval(int milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (enabled_) Restart();
}

void QtIntervalTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart();
}

void QtIntervalTimer::Restart() {
  timer_.stop();
  // An interval of 0 (or less) never fires; QTimer would fire at every idle turn.
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

void QtIntervalTimer::Tick() {
  if (!OnTimer) return;
  try {
    OnTimer();
  } catch (...) {
    toolkit::ShowException(std::current_exception());
  }
}

}  // namespace controls
