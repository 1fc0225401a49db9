// The one table of every test and side, and the goals checked against it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/side_results.h"

namespace bench {

// Results by key: the test's name and where its threads ran ("rx_latency@one").
using AllResults = std::map<std::string, TestResults>;

enum class Placement { kOneCpu, kAnyCpu };
inline const std::vector<Placement> kPlacements = {Placement::kOneCpu, Placement::kAnyCpu};
std::string ResultKey(const std::string& test, Placement placement);
const char* PlacementText(Placement placement);

void PrintTable(const AllResults& results);
// The network rows, with their own sides.
void PrintNetworkTable(const AllResults& results);
void PrintGoals(const AllResults& results);

}  // namespace bench
