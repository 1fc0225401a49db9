// What the kernel counts for this process: peak memory and thread wake-ups.
#pragma once

#include <sys/types.h>

namespace bench {

// Peak resident set size in KiB (VmHWM), or -1 if it cannot be read.
long PeakRssKb();

// Voluntary context switches summed over every thread of the process except
// `excludeTid` (the measuring thread itself), or -1 on failure.
long VoluntarySwitches(pid_t excludeTid);

pid_t CurrentTid();

}  // namespace bench
