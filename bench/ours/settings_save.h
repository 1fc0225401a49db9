// Saving the tester's three settings files, against writing the same bytes
// with one plain atomic replace per file.
#pragma once

#include "harness/program.h"

namespace bench {

// Prints the medians of both, in microseconds, and their ratio.
int SettingsSave(const Options& options);

}  // namespace bench
