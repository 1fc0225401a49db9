/*
 * Looks up the runs of a row by side and turns them into ratios, their printed form and verdicts.
 * The lookups narrow step by step: Find, then Usable, then PairedRatio, each giving null or
 * nothing when data is absent, so callers test once. VerdictsAgainst joins them, with FiguresOf
 * choosing what is compared.
 */
#include "figures.h"

#include <cstdio>

namespace bench {

// The pointer leads into `results`, so it is good only while that map lives and keeps the entry.
const SideResults* Find(const AllResults& results, const std::string& key, const std::string& side) {
  const auto t = results.find(key);
  if (t == results.end()) return nullptr;
  const auto s = t->second.find(side);
  return s == t->second.end() ? nullptr : &s->second;
}

const SideResults* Usable(const AllResults& results, const std::string& key, const std::string& side) {
  const SideResults* found = Find(results, key, side);
  return found != nullptr && found->Usable() ? found : nullptr;
}

std::optional<Interval> PairedRatio(const AllResults& results, const std::string& key, const std::string& side,
                                    const std::string& other, const std::string& value) {
  const SideResults* a = Usable(results, key, side);
  const SideResults* b = Usable(results, key, other);
  if (a == nullptr || b == nullptr || !a->Has(value) || !b->Has(value)) return std::nullopt;
  const Interval ratio = PairedMedianRatio(a->ByRound(value), b->ByRound(value));
  // A median of zero or less is treated as no ratio, so callers see it as a comparison that was
  // not run.
  if (ratio.median <= 0) return std::nullopt;
  return ratio;
}

std::string RatioText(double ratio) {
  char text[32];
  // Below 0.1 two significant digits are kept, since two decimals would turn 0.0016 into "0.00".
  std::snprintf(text, sizeof text, ratio >= 100 ? "%.0f" : ratio >= 0.1 ? "%.2f" : "%.2g", ratio);
  return text;
}

std::string IntervalText(const Interval& ratio, const char* unit) {
  return RatioText(ratio.median) + unit + " [" + RatioText(ratio.low) + "-" + RatioText(ratio.high) + "]" +
         (ratio.HalfWidth() > 0.05 ? " wide" : "");
}

std::optional<RowFigures> FiguresOf(const AllResults& results, const std::string& key) {
  const SideResults* ours = Find(results, key, "ours");
  if (ours == nullptr) return std::nullopt;
  // The rate is looked for first: a row that reports both a rate and a round median is judged as a
  // stream, higher being better.
  if (ours->Has(kRate)) return RowFigures{kRate, false, kCpuPerMiB};
  if (ours->Has(kRoundMedian)) return RowFigures{kRoundMedian, true, kCpuPerThousand};
  return std::nullopt;
}

std::vector<Verdict> VerdictsAgainst(const AllResults& results, const std::string& key,
                                     const std::vector<std::string>& others) {
  std::vector<Verdict> verdicts;
  const auto figures = FiguresOf(results, key);
  if (!figures) return verdicts;
  for (const auto& other : others) {
    const std::pair<const char*, std::pair<std::string, bool>> judged[] = {
        {"wall", {figures->wall, figures->lowerIsBetter}}, {"CPU", {figures->cpu, true}}};
    for (const auto& [figure, value] : judged) {
      // A side without the figure is passed over, so the list can hold one verdict for a side, or
      // none.
      const auto ratio = PairedRatio(results, key, "ours", other, value.first);
      if (ratio) verdicts.push_back({other, figure, *ratio, VerdictText(*ratio, value.second)});
    }
  }
  return verdicts;
}

}  // namespace bench
