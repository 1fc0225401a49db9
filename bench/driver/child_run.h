// Runs one bench program and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildResult {
  enum class Outcome { kOk, kUnsupported, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::vector<double> samples;
  std::map<std::string, double> values;
  std::string error;
};

// Starts `program` with `args` (on CPU `cpu` alone when it is not negative),
// reads its output for at most `limitSeconds` (then kills it) and parses the
// sample and value lines.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, int cpu, int limitSeconds);

// The highest-numbered CPU this process may run on.
int LastAllowedCpu();

// The folder of this program, where the bench programs sit beside it.
std::string OwnDirectory();

}  // namespace bench
