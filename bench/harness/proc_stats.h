// What the kernel counts for this process: peak memory, thread wake-ups and,
// for a side that runs in a child process, that process's CPU time.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bench {

// Peak resident set size in KiB (VmHWM), or -1 if it cannot be read.
long PeakRssKb();

// Voluntary context switches summed over every thread of the process except
// `excludeTid` (the measuring thread itself), or -1 on failure.
long VoluntarySwitches(pid_t excludeTid);

pid_t CurrentTid();

// CPU time in ns of process `pid`, summed over the threads it has now, or -1.
std::int64_t ChildCpuNs(pid_t pid);

}  // namespace bench
