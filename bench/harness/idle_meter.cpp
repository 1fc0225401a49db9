#include "idle_meter.h"

#include <ctime>

#include "clock.h"
#include "proc_stats.h"
#include "program.h"

namespace bench {
namespace {

void SleepFor(timespec pause) {
  // Restarted after a signal with what is left.
  for (int tries = 0; tries < 100 && clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) != 0; ++tries) {
  }
}

}  // namespace

double MeasureIdleWakeupsPerSecond(int seconds) {
  // Lets the threads under test finish starting up and settle in their waits.
  SleepFor(timespec{1, 0});
  const pid_t self = CurrentTid();
  const long before = VoluntarySwitches(self);
  const std::int64_t start = NowNs();
  SleepFor(timespec{seconds, 0});
  const long after = VoluntarySwitches(self);
  const double elapsed = static_cast<double>(NowNs() - start) / 1e9;
  if (before < 0 || after < 0 || elapsed <= 0) return -1;
  return static_cast<double>(after - before) / elapsed;
}

int ReportIdle(double wakeupsPerSecond) {
  if (wakeupsPerSecond < 0) return Fail("cannot read /proc/self/task");
  EmitValue("wakeups_per_s", wakeupsPerSecond);
  return 0;
}

}  // namespace bench
