/*
 * Computes nearest-rank percentiles, working on a by-value copy because nth_element reorders its
 * input.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace bench {

double Percentile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  const auto n = samples.size();
  auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(n)));
  // Ranks count from 1: q 0.5 of 5 samples gives 3, index 2; q 0 is raised to 1.
  rank = std::clamp<std::size_t>(rank, 1, n);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank - 1), samples.end());
  return samples[rank - 1];
}

Summary Summarize(const std::vector<double>& samples) {
  return Summary{samples.size(), Percentile(samples, 0.5), Percentile(samples, 0.99)};
}

}  // namespace bench
