// The moment a window's first frame is on the screen: the first paint of any
// widget, then a queued call, which runs once that paint has been flushed.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "harness/clock.h"
#include "harness/idle_meter.h"
#include "harness/proc_stats.h"

namespace bench {

class FirstFrameWatch final : public QObject {
 public:
  explicit FirstFrameWatch(std::function<void()> then) : then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QCoreApplication::instance()->removeEventFilter(this);
      QMetaObject::invokeMethod(this, then_, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void()> then_;
  bool seen_ = false;
};

// What one run measures, after the first frame:
//   startup: the time since the driver started us (BENCH_T0_NS), peak RSS;
//   idle:    wake-ups per second over `seconds`, measured on a side thread.
// Prints "value <name> <number>" lines and quits the application.
inline void AfterFirstFrame(bool idle, int seconds) {
  if (!idle) {
    const char* t0 = std::getenv("BENCH_T0_NS");
    const double startupMs = t0 ? static_cast<double>(NowNs() - std::atoll(t0)) / 1e6 : -1;
    std::printf("value startup_ms %.3f\nvalue rss_kb %ld\n", startupMs, PeakRssKb());
    std::fflush(stdout);
    QCoreApplication::quit();
    return;
  }
  std::thread([seconds] {
    const double rate = MeasureIdleWakeupsPerSecond(seconds);
    std::printf("value wakeups_per_s %.3f\nvalue rss_kb %ld\n", rate, PeakRssKb());
    std::fflush(stdout);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                              Qt::QueuedConnection);
  }).detach();
}

// "startup" or "idle [seconds=N]".
inline bool ParseWindowBenchArgs(int argc, char** argv, bool& idle, int& seconds) {
  if (argc < 2) return false;
  const std::string test = argv[1];
  idle = test == "idle";
  if (!idle && test != "startup") return false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("seconds=", 0) == 0) seconds = std::atoi(arg.c_str() + 8);
  }
  return seconds > 0;
}

}  // namespace bench
