// A toolkit timer as the controls use it, so their logic runs without Qt.
// Starting a running timer or stopping a stopped one does nothing; starting a
// stopped one begins a new period; an interval of 0 never fires.
#pragma once

#include <functional>

namespace controls {

class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;
  virtual int Interval() const = 0;
  // A running timer starts a new period with the new interval.
  virtual void SetInterval(int milliseconds) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;

  // Raised once per elapsed period while the timer runs.
  std::function<void()> OnTimer;
};

}  // namespace controls
