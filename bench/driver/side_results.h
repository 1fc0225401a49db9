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
// The other libraries ours must never be behind.
inline const std::vector<std::string> kPeers = {"libserialport", "QSerialPort", "pyserial"};

// The per-round figures the report reads: a round's median sample (of a
// round trip, an open, a line edge) and a stream's rate; the side's CPU time
// per 1,000 operations or per MiB.
inline constexpr const char* kRoundMedian = "median_us";
inline constexpr const char* kRate = "mib_per_s";
inline constexpr const char* kCpuPerThousand = "cpu_ms_per_k";
inline constexpr const char* kCpuPerMiB = "cpu_ms_per_mib";

struct SideResults {
  bool attempted = false;
  bool unsupported = false;
  std::string error;  // the first failure, if any
  std::vector<double> samples;
  // One per round, in the order of the rounds, so that round k of one side
  // pairs with round k of another.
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
  // The value of every round, -1 where a round has none.
  std::vector<double> ByRound(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::vector<double> Values(const std::string& name) const;
};

// Results of one test, by side.
using TestResults = std::map<std::string, SideResults>;

}  // namespace bench
