// Order statistics over timing samples.
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

struct Summary {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
};

// Nearest-rank percentile (`q` in 0..1) of the samples; 0 when there are none.
double Percentile(std::vector<double> samples, double q);
Summary Summarize(const std::vector<double>& samples);

}  // namespace bench
