// Wake-ups and CPU time of an idle process.
#pragma once

namespace bench {

struct IdleFigures {
  // Negative when /proc cannot be read.
  double wakeupsPerSecond = -1;
  double cpuMsPerSecond = -1;
};

// After a second to settle, sleeps `seconds` on the calling thread and returns
// how often per second the process's other threads woke up meanwhile
// (voluntary context switches), and how much CPU time they took.
IdleFigures MeasureIdle(int seconds);

// Prints the measured figures; returns the program's exit code.
int ReportIdle(const IdleFigures& figures);

}  // namespace bench
