// Wake-ups of an idle process.
#pragma once

namespace bench {

// After a second to settle, sleeps `seconds` on the calling thread and returns how often per second the
// process's other threads woke up meanwhile (voluntary context switches), or
// a negative value when /proc cannot be read.
double MeasureIdleWakeupsPerSecond(int seconds);

// Prints a measured wake-up rate; returns the program's exit code.
int ReportIdle(double wakeupsPerSecond);

}  // namespace bench
