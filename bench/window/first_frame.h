// The moment a window's first frame is on the screen: the first paint of any
// widget, then a queued call, which runs once that paint has been flushed.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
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
//   startup: the time since the driver started us (BENCH_T0_NS), the CPU
//            time the process took to get there, peak RSS;
//   idle:    wake-ups and CPU time per second over `seconds`, measured on a
//            side thread.
// Prints "value <name> <number>" lines and quits the application.
inline void AfterFirstFrame(bool idle, int seconds) {
  if (!idle) {
    const char* t0 = std::getenv("BENCH_T0_NS");
    const double startupMs = t0 ? static_cast<double>(NowNs() - std::atoll(t0)) / 1e6 : -1;
    const double cpuMs = static_cast<double>(ProcessCpuNs()) / 1e6;
    std::printf("value startup_ms %.3f\nvalue cpu_ms %.3f\nvalue rss_kb %ld\n", startupMs, cpuMs, PeakRssKb());
    std::fflush(stdout);
    QCoreApplication::quit();
    return;
  }
  std::thread([seconds] {
    const IdleFigures figures = MeasureIdle(seconds);
    std::printf("value wakeups_per_s %.3f\nvalue cpu_ms_per_s %.3f\nvalue rss_kb %ld\n", figures.wakeupsPerSecond,
                figures.cpuMsPerSecond, PeakRssKb());
    std::fflush(stdout);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                              Qt::QueuedConnection);
  }).detach();
}

// The frame of both window programs, run as "startup" or "idle [seconds=N]":
// creates the application, lets `show` build and show the window (what it
// returns lives until the loop ends), measures after the first frame.
inline int RunWindowBench(int argc, char** argv,
                          const std::function<std::shared_ptr<void>(bool idle)>& show) {
  if (argc < 2) return 2;
  const std::string test = argv[1];
  const bool idle = test == "idle";
  if (!idle && test != "startup") return 2;
  int seconds = 10;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("seconds=", 0) == 0) seconds = std::atoi(arg.c_str() + 8);
  }
  if (seconds <= 0) return 2;
  alarm(180);  // no run can hang
  QApplication application(argc, argv);
  FirstFrameWatch watch([&] {
    // The toolkit's caret blink in a focused edit box is not ours to count.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    AfterFirstFrame(idle, seconds);
  });
  std::shared_ptr<void> window = show(idle);
  return QApplication::exec();
}

}  // namespace bench
