// The one table of every test and side, and the goals checked against it.
#pragma once

#include <map>
#include <string>

#include "driver/side_results.h"

namespace bench {

// Results of every test, by test name (rx_latency, throughput, line_edge, idle, open_cycle).
using AllResults = std::map<std::string, TestResults>;

void PrintTable(const AllResults& results);
void PrintGoals(const AllResults& results);

}  // namespace bench
