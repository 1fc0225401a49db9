// The goals for ours, each judged on the 95% interval of its figure over the
// rounds: "holds" when the whole interval meets the goal, "MISSED" when none
// of it does, "unsure" when it straddles the limit (the machine could not
// decide).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/figures.h"
#include "driver/report.h"

namespace bench {
namespace {

void PrintVerdict(const std::string& verdict, const std::string& goal, const std::string& figures) {
  std::printf("  %-8s %s (%s)\n", verdict.c_str(), goal.c_str(), figures.c_str());
}

void PrintNotRun(const std::string& goal) { std::printf("  %-8s %s\n", "not run", goal.c_str()); }

// A figure's interval against `limit`: at most (`lowerIsBetter`) or at least.
void PrintLimit(const std::string& goal, const std::optional<Interval>& figure, double limit, bool lowerIsBetter,
                const std::string& note = "", const char* unit = "x") {
  // A goal without data is still listed, as "not run", rather than dropped from the output.
  if (!figure) return PrintNotRun(goal);
  const Side side = Against(*figure, limit);
  // kHolds means that the interval holds the limit, not that the goal holds. Otherwise the side
  // must match the wanted direction: 1.02-1.08 against at most 1.15 is below and lower is better,
  // so "holds"; 0.90-0.93 against at least 0.95 is below too, but higher is better, so "MISSED".
  const char* verdict = side == Side::kHolds                        ? "unsure"
                        : (side == Side::kBelow) == lowerIsBetter ? "holds"
                                                                  : "MISSED";
  PrintVerdict(verdict, goal, IntervalText(*figure, unit) + note);
}

// For figures judged on their own value instead of as a ratio to another side.
std::optional<Interval> OursMedian(const AllResults& results, const std::string& key, const std::string& value) {
  const SideResults* ours = Usable(results, key, "ours");
  if (ours == nullptr || !ours->Has(value)) return std::nullopt;
  std::vector<double> values;
  for (const double v : ours->ByRound(value)) {
    // Negative entries are left out so that they cannot pull the median down; a zero counts as a
    // real figure.
    if (v >= 0) values.push_back(v);
  }
  return BootstrapMedian(values);
}

// Every byte of every round intact, for `side`.
void PrintIntact(const AllResults& results, const std::string& key, const std::string& side, const std::string& goal) {
  const SideResults* found = Usable(results, key, side);
  if (found == nullptr) return PrintNotRun(goal);
  // The minimum over the rounds decides, so a single round reporting 0 makes the goal missed
  // whatever the others gave.
  const bool intact = found->MinValue("intact") == 1;
  PrintVerdict(intact ? "holds" : "MISSED", goal, intact ? "intact" : "bytes lost or changed");
}

// Ours against the peers on the row, wall and CPU: never behind any.
void PrintNeverBehind(const AllResults& results, const std::string& key) {
  const std::vector<Verdict> verdicts = VerdictsAgainst(results, key, kPeers);
  // A row with no peer to compare prints nothing, not even "not run", because the caller passes
  // every row there is.
  if (verdicts.empty()) return;
  int ahead = 0, level = 0;
  std::string behind;
  for (const auto& verdict : verdicts) {
    // Wall and CPU count separately, so two peers can add up to four verdicts. One "behind" is
    // enough to miss the goal, and each such case is named with its interval.
    if (verdict.text == "ahead") ++ahead;
    else if (verdict.text == "level") ++level;
    else behind += (behind.empty() ? "behind " : ", ") + verdict.other + " on " + verdict.figure + " " +
                   IntervalText(verdict.ratio);
  }
  char counts[80];
  std::snprintf(counts, sizeof counts, "%d ahead, %d level", ahead, level);
  PrintVerdict(behind.empty() ? "holds" : "MISSED", "never behind a peer, wall and CPU, " + key,
               behind.empty() ? counts : std::string(counts) + "; " + behind);
}

// Ours' CPU against the peer with the lower median CPU on the row.
void PrintCheaperPeer(const AllResults& results, const std::string& key, const std::string& goal) {
  // Without figures every peer's CPU below becomes -1 and none is chosen, so the function returns
  // before `figures` is dereferenced at the end.
  const auto figures = FiguresOf(results, key);
  const std::string* cheaper = nullptr;
  double least = 0;
  for (const auto& peer : kPeers) {
    const SideResults* side = Usable(results, key, peer);
    const double cpu = side != nullptr && figures ? side->MedianValue(figures->cpu) : -1;
    // Only a positive CPU figure can win; this passes over peers that are not usable as well as
    // those with nothing measured.
    if (cpu > 0 && (cheaper == nullptr || cpu < least)) {
      cheaper = &peer;
      least = cpu;
    }
  }
  if (cheaper == nullptr) return PrintNotRun(goal);
  // The peer is picked by its median over all rounds, but the goal is judged on the ratio paired
  // round by round.
  PrintLimit(goal, PairedRatio(results, key, "ours", *cheaper, figures->cpu), 1.0, true, ", against " + *cheaper);
}

}  // namespace

// Prints the goals in a fixed order, most of them once per placement. A run limited to some tests
// therefore still shows the other fixed goals, as "not run".
void PrintGoals(const AllResults& results) {
  std::printf("\ngoals for ours, on the 95%% interval over the rounds (unsure: it holds the limit)\n");
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    const std::string rx = ResultKey("rx_latency", placement);
    PrintLimit("receive round trip, handler on the UI thread (smThreadSync), median <= 1.15x floor" + where,
               PairedRatio(results, rx, "ours", "floor", kRoundMedian), 1.15, true);
    // The one-hop row has a floor of its own, so its ratio pairs runs of that same row and not
    // those of rx_latency.
    PrintLimit("receive round trip, handler on the event thread (smNone), median <= 1.05x floor" + where,
               PairedRatio(results, ResultKey("rx_one_hop", placement), "ours", "floor", kRoundMedian), 1.05, true);
    PrintLimit("receive round trip, the device layer alone, median <= 1.05x floor" + where,
               PairedRatio(results, rx, "device layer", "floor", kRoundMedian), 1.05, true);
  }
  for (const char* test : {"rx_latency", "throughput"}) {
    for (const Placement placement : kPlacements) {
      const std::string key = ResultKey(test, placement);
      const bool stream = std::string(test) == "throughput";
      const std::string what = std::string(stream ? "CPU per MiB" : "CPU per round trip") + ", " + PlacementText(placement);
      // The figure for round trips is per thousand, yet the label may say per round trip: the
      // factor cancels in the ratio.
      const char* cpu = stream ? kCpuPerMiB : kCpuPerThousand;
      PrintLimit(what + ": ours <= 1.10x floor", PairedRatio(results, key, "ours", "floor", cpu), 1.10, true);
      PrintLimit(what + ": the device layer <= 1.05x floor", PairedRatio(results, key, "device layer", "floor", cpu),
                 1.05, true);
      PrintCheaperPeer(results, key, what + ": ours <= the cheaper peer");
    }
  }
  // Goes through the rows that have results, in key order, not through a fixed list of tests.
  for (const auto& [key, sides] : results) PrintNeverBehind(results, key);
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    const std::string key = ResultKey("throughput", placement);
    PrintIntact(results, key, "ours", "throughput, every byte intact" + where);
    PrintIntact(results, key, "device layer", "throughput of the device layer alone, every byte intact" + where);
    // A rate is better when higher, hence the false at the end: the whole interval has to lie
    // above 0.95.
    PrintLimit("throughput of the device layer alone >= 0.95x floor" + where,
               PairedRatio(results, key, "device layer", "floor", kRate), 0.95, false);
  }
  for (const Placement placement : kPlacements) {
    const auto median = OursMedian(results, ResultKey("line_edge", placement), kRoundMedian);
    std::optional<Interval> ms;
    // The row's figures are in microseconds and the limit in milliseconds, so the median and both
    // ends are scaled alike: 850 becomes 0.85 ms.
    if (median) ms = Interval{median->median / 1000, median->low / 1000, median->high / 1000};
    PrintLimit("line-edge median under 1 ms" + std::string(", ") + PlacementText(placement), ms, 1.0, true, "",
               " ms");
  }
  {
    // The idle row is planned as a single round, so its figure is judged directly, without an
    // interval, and can never be "unsure".
    const auto* ours = Usable(results, ResultKey("idle", Placement::kAnyCpu), "ours");
    const double wakeups = ours != nullptr ? ours->MedianValue("wakeups_per_s") : -1;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f per second", wakeups);
    if (ours == nullptr) PrintNotRun("no wake-ups while idle");
    else PrintVerdict(wakeups == 0 ? "holds" : "MISSED", "no wake-ups while idle", text);
  }
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    PrintLimit("network round trip median <= 1.2x raw TCP floor" + where,
               PairedRatio(results, ResultKey("net_round_trip", placement), "ours", "floor", kRoundMedian), 1.2, true);
    const std::string key = ResultKey("net_throughput", placement);
    PrintLimit("network throughput >= 0.9x raw TCP floor" + where, PairedRatio(results, key, "ours", "floor", kRate),
               0.9, false);
    PrintIntact(results, key, "ours", "network throughput, every byte intact" + where);
  }
  // The program reports this ratio itself, so there is no other side to pair with; the interval is
  // taken over ours' own rounds.
  PrintLimit("saving three settings files <= 1.5x one plain replace each",
             OursMedian(results, ResultKey("settings_save", Placement::kAnyCpu), "ratio"), 1.5, true);
}

}  // namespace bench
