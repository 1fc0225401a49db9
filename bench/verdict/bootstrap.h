// Verdicts that say when the machine cannot decide: the median of per-round
// figures with a 95% interval from resampling the rounds (a bootstrap). Two
// sides' rounds are taken in pairs (round k of one with round k of the
// other), since the sides of a round ran side by side in the same spell of
// the shared machine.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct Interval {
  double median = 0;
  double low = 0;
  double high = 0;
  // Half the interval's width, relative to the median (0.05 is +-5%).
  double HalfWidth() const { return median != 0 ? (high - low) / 2 / median : 0; }
};

inline constexpr int kResamples = 4000;
inline constexpr std::uint64_t kSeed = 20261218;

// The median of `values` and its 95% percentile interval over `resamples`
// resamples with replacement, drawn from `seed` (the same values give the
// same interval). All zero for no values.
Interval BootstrapMedian(const std::vector<double>& values, int resamples = kResamples, std::uint64_t seed = kSeed);

// The median of the per-round ratios a[k] / b[k], and its interval: a
// bootstrap over rounds that keeps each pair together. Pairs beyond the
// shorter list, and pairs with a figure not above 0, are left out.
Interval PairedMedianRatio(const std::vector<double>& a, const std::vector<double>& b, int resamples = kResamples,
                           std::uint64_t seed = kSeed);

// Where an interval lies against a reference value.
enum class Side { kBelow, kHolds, kAbove };
Side Against(const Interval& interval, double reference);

// Ours against another side, from the interval of ours / other: "ahead",
// "level" (the interval holds 1.0) or "behind" (the whole interval is on the
// worse side). `lowerIsBetter` for times and CPU, not for rates.
const char* VerdictText(const Interval& ratio, bool lowerIsBetter);

}  // namespace bench
