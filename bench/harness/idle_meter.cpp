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

IdleFigures MeasureIdle(int seconds) {
  // Lets the threads under test finish starting up and settle in their waits.
  SleepFor(timespec{1, 0});
  const pid_t self = CurrentTid();
  const long before = VoluntarySwitches(self);
  const std::int64_t start = NowNs(), cpuStart = OthersCpuNs();
  SleepFor(timespec{seconds, 0});
  const long after = VoluntarySwitches(self);
  const std::int64_t cpuEnd = OthersCpuNs();
  const double elapsed = static_cast<double>(NowNs() - start) / 1e9;
  if (before < 0 || after < 0 || elapsed <= 0) return {};
  // Two clocks read one after the other: a truly idle process can come out a
  // few ns below nothing.
  const std::int64_t cpuNs = cpuEnd > cpuStart ? cpuEnd - cpuStart : 0;
  return {static_cast<double>(after - before) / elapsed, static_cast<double>(cpuNs) / 1e6 / elapsed};
}

int ReportIdle(const IdleFigures& figures) {
  if (figures.wakeupsPerSecond < 0) return Fail("cannot read /proc/self/task");
  EmitValue("wakeups_per_s", figures.wakeupsPerSecond);
  EmitValue("cpu_ms_per_s", figures.cpuMsPerSecond);
  return 0;
}

}  // namespace bench
