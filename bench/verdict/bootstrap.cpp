/*
 * Reduces per-round figures to a median with an interval, and an interval to a word. Two lists
 * become one list of ratios, which is redrawn many times with replacement; the interval's ends are
 * read off the sorted medians of those redraws. That interval is then placed against a reference,
 * 1.0 for the worded verdict. Nothing is kept between calls, as each seeds its own generator.
 */
#include "bootstrap.h"

#include <algorithm>
#include <cstddef>
#include <random>

namespace bench {
namespace {

// Reorders `values`, which must not be empty. For {4, 1, 3, 2} the upper middle is 3 and the
// largest before it 2, giving 2.5.
double MedianOf(std::vector<double>& values) {
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// The value at fraction `q` of sorted `values` (no interpolation).
double SortedAt(const std::vector<double>& values, double q) {
  // Rounds to the nearest index: with 4000 values, 0.025 picks index 100 and 0.975 index 3899. An
  // empty list would wrap the size.
  const auto last = static_cast<double>(values.size() - 1);
  return values[static_cast<std::size_t>(q * last + 0.5)];
}

}  // namespace

Interval BootstrapMedian(const std::vector<double>& values, int resamples, std::uint64_t seed) {
  Interval interval;
  if (values.empty() || resamples <= 0) return interval;
  std::vector<double> copy = values;
  interval.median = MedianOf(copy);
  // mt19937_64's output is fixed by the standard, and the draw below by this
  // code, so an interval never changes with the library.
  std::mt19937_64 random(seed);
  const std::size_t n = values.size();
  std::vector<double> medians(static_cast<std::size_t>(resamples));
  std::vector<double> drawn(n);
  for (double& median : medians) {
    for (double& value : drawn) value = values[static_cast<std::size_t>(random() % n)];
    median = MedianOf(drawn);
  }
  std::sort(medians.begin(), medians.end());
  interval.low = SortedAt(medians, 0.025);
  interval.high = SortedAt(medians, 0.975);
  return interval;
}

Interval PairedMedianRatio(const std::vector<double>& a, const std::vector<double>& b, int resamples,
                           std::uint64_t seed) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    // Skipping a figure of 0 also avoids dividing by it.
    if (a[k] > 0 && b[k] > 0) ratios.push_back(a[k] / b[k]);
  }
  return BootstrapMedian(ratios, resamples, seed);
}

// Both comparisons are strict, so an interval that just touches the reference holds it.
Side Against(const Interval& interval, double reference) {
  if (interval.high < reference) return Side::kBelow;
  if (interval.low > reference) return Side::kAbove;
  return Side::kHolds;
}

const char* VerdictText(const Interval& ratio, bool lowerIsBetter) {
  switch (Against(ratio, 1.0)) {
    case Side::kBelow:
      return lowerIsBetter ? "ahead" : "behind";
    case Side::kAbove:
      return lowerIsBetter ? "behind" : "ahead";
    case Side::kHolds:
      break;
  }
  return "level";
}

}  // namespace bench
