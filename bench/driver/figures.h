// What the table and the goals read of the results: a side's runs of a row,
// and ours against another side, round by round, as a ratio with its 95%
// interval and a verdict.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/report.h"
#include "verdict/bootstrap.h"

namespace bench {

const SideResults* Find(const AllResults& results, const std::string& key, const std::string& side);
// The side's runs of the row when every one of them succeeded.
const SideResults* Usable(const AllResults& results, const std::string& key, const std::string& side);

// `side`'s per-round `value` against `other`'s, round k with round k; none
// when either side is not usable or has no such figure.
std::optional<Interval> PairedRatio(const AllResults& results, const std::string& key, const std::string& side,
                                    const std::string& other, const std::string& value);

// A ratio in as many digits as it needs: "1.08", "0.0016", "1531".
std::string RatioText(double ratio);
// "1.08x [1.05-1.12]" (with `unit` for "x"), and "wide" when the interval is
// wider than +-5%.
std::string IntervalText(const Interval& ratio, const char* unit = "x");

// What a row is judged on: its wall figure (a round's median sample, lower
// is better; or a stream's rate) and the CPU time of the side.
struct RowFigures {
  std::string wall;
  bool lowerIsBetter = true;
  std::string cpu;
};
// Read from what ours reported in the row; none when ours did not run.
std::optional<RowFigures> FiguresOf(const AllResults& results, const std::string& key);

struct Verdict {
  std::string other;
  std::string figure;  // "wall" or "CPU"
  Interval ratio;      // ours / other
  std::string text;    // "ahead", "level" or "behind"
};
// Ours against each of `others` that ran the row, on the wall figure and on CPU.
std::vector<Verdict> VerdictsAgainst(const AllResults& results, const std::string& key,
                                     const std::vector<std::string>& others);

}  // namespace bench
