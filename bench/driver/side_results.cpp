/*
 * Pools the runs of one side into samples, per-round values and a peak, and answers the report's
 * questions about them. Add is called once per run, in round order, and the query methods then
 * read `rounds`, giving -1 for a value no round has.
 */
#include "side_results.h"

#include <algorithm>

#include "harness/stats.h"

namespace bench {

namespace {
// Built on first use and shared by reader and adder. Adding a side may move the elements, so it
// must not happen while a caller is looping over LocalSides().
std::vector<std::string>& Sides() {
  static std::vector<std::string> sides = {"floor", "ours", "device layer", "libserialport", "QSerialPort"};
  return sides;
}
}  // namespace

const std::vector<std::string>& LocalSides() { return Sides(); }

void AddLocalSide(const std::string& name) { Sides().push_back(name); }

void SideResults::Add(const ChildResult& run) {
  attempted = true;
  // An unsupported run leaves before anything is pooled, so it counts as no round.
  if (run.outcome == ChildResult::Outcome::kUnsupported) {
    unsupported = true;
    return;
  }
  // A failed run still adds its round below, which keeps later rounds at their index.
  if (run.outcome == ChildResult::Outcome::kFailed && error.empty()) error = run.error;
  samples.insert(samples.end(), run.samples.begin(), run.samples.end());
  rounds.push_back(run.values);
  // This uses the run's own samples, not the pool, so that rounds can be compared in pairs.
  if (!run.samples.empty()) rounds.back()[kRoundMedian] = Percentile(run.samples, 0.5);
  if (const auto rss = run.values.find("rss_kb"); rss != run.values.end()) {
    peakRssKb = std::max(peakRssKb, rss->second);
  }
}

std::vector<double> SideResults::Values(const std::string& name) const {
  std::vector<double> values;
  for (const auto& round : rounds) {
    if (const auto value = round.find(name); value != round.end()) values.push_back(value->second);
  }
  return values;
}

// Gaps keep their place: rounds with 5, nothing and 7 give 5, -1, 7 here, but 5, 7 from Values.
std::vector<double> SideResults::ByRound(const std::string& name) const {
  std::vector<double> values;
  for (const auto& round : rounds) {
    const auto value = round.find(name);
    values.push_back(value != round.end() ? value->second : -1);
  }
  return values;
}

bool SideResults::Has(const std::string& name) const {
  return std::any_of(rounds.begin(), rounds.end(), [&](const auto& round) { return round.count(name) != 0; });
}

double SideResults::MedianValue(const std::string& name) const {
  const std::vector<double> values = Values(name);
  return values.empty() ? -1 : Percentile(values, 0.5);
}

double SideResults::MinValue(const std::string& name) const {
  const std::vector<double> values = Values(name);
  return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

double SideResults::MaxValue(const std::string& name) const {
  const std::vector<double> values = Values(name);
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
