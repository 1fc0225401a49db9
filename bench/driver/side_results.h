// One side's runs of one test, pooled over the rounds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/child_run.h"

namespace bench {

// The sides in table order; the floor comes first and the ratios are to it.
// After the peers, any other build the driver was given (side=NAME=PATH),
// so that two versions of ours are compared in one run.
const std::vector<std::string>& LocalSides();
void AddLocalSide(const std::string& name);
// The network rows' sides: the floor is a bare socket, pyserial its RFC 2217 client.
inline const std::vector<std::string> kNetworkSides = {"floor", "ours", "device layer", "pyserial"};

struct SideResults {
  bool attempted = false;
  bool unsupported = false;
  std::string error;  // the first failure, if any
  std::vector<double> samples;
  std::vector<std::map<std::string, double>> rounds;
  double peakRssKb = 0;

  void Add(const ChildResult& run);
  bool Usable() const { return attempted && !unsupported && error.empty(); }
  // Median over the rounds of a value, or a negative number when absent.
  double MedianValue(const std::string& name) const;
  // Smallest value over the rounds (for checks that must hold in each).
  double MinValue(const std::string& name) const;
  // Largest value over the rounds, or a negative number when absent.
  double MaxValue(const std::string& name) const;

 private:
  std::vector<double> Values(const std::string& name) const;
};

// Results of one test, by side.
using TestResults = std::map<std::string, SideResults>;

}  // namespace bench
