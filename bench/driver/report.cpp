/*
 * Prints the result tables to standard output, one line per figure and one column per side. Each
 * cell starts from a Figure, a function that draws one number from a side's pooled results, and
 * Cell turns that number, or its absence, into text. PrintLatency and PrintThroughput group the
 * lines of one test, and the two table functions call them with keys from ResultKey, which must
 * match the keys the results were stored under. A negative number means "no value" all the way
 * through, so a real figure has to be zero or more.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "driver/figures.h"
#include "harness/stats.h"

namespace bench {
namespace {

// Figure labels are indented by two and padded to kLabelWidth - 2, so the first cell starts at
// column 32 as in the header.
constexpr int kLabelWidth = 32;
constexpr int kCellWidth = 14;

// A figure of one side, or a negative number when it has none.
using Figure = std::function<double(const SideResults&)>;

// Taken over the samples of all rounds pooled together, so a round with more samples weighs more.
double Median(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.5); }
double P99(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.99); }
// The peak starts at 0, which stands for no reading here; 20480 KiB prints as 20.0.
double RssMiB(const SideResults& side) { return side.peakRssKb > 0 ? side.peakRssKb / 1024 : -1; }
double SampleCount(const SideResults& side) { return static_cast<double>(side.samples.size()); }
double RoundCount(const SideResults& side) { return static_cast<double>(side.rounds.size()); }
// The name is captured by value because the returned function outlives the argument.
Figure Value(const std::string& name) {
  return [name](const SideResults& side) { return side.MedianValue(name); };
}

// `format` "yes/no" shows a figure of 1 or 0 as a word.
std::string Cell(const SideResults* side, const Figure& figure, const char* format) {
  // Unsupported is tested before the error, so a side that reported both shows "-" and not
  // "FAILED".
  if (side == nullptr || !side->attempted || side->unsupported) return "-";
  if (!side->error.empty()) return "FAILED";
  const double value = figure(*side);
  // This comes before the yes/no test, so a check that no round reported shows "-" instead of
  // "NO".
  if (value < 0) return "-";
  if (std::string(format) == "yes/no") return value == 1 ? "yes" : "NO";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void PrintFigure(const AllResults& results, const std::string& key, const std::string& label, const Figure& figure,
                 const char* format, const std::vector<std::string>& sides = LocalSides()) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  // Cell copes with a null from Find, so a side without results still fills its column and later
  // sides stay aligned.
  for (const auto& side : sides) std::printf("%*s", kCellWidth, Cell(Find(results, key, side), figure, format).c_str());
  std::printf("\n");
}

// Each side's per-round `value` against the floor's, round by round: the
// median ratio and the half width of its 95% interval.
void PrintRatio(const AllResults& results, const std::string& key, const std::string& label, const std::string& value,
                const std::vector<std::string>& sides = LocalSides()) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  for (const auto& side : sides) {
    // The floor against itself would say nothing, so its cell stays "-", as does that of a side
    // for which PairedRatio returns no value.
    const auto ratio = side == "floor" ? std::nullopt : PairedRatio(results, key, side, "floor", value);
    char text[64] = "-";
    // HalfWidth is a fraction: 0.034 prints as "+-3%".
    if (ratio) std::snprintf(text, sizeof text, "%sx+-%.0f%%", RatioText(ratio->median).c_str(), 100 * ratio->HalfWidth());
    std::printf("%*s", kCellWidth, text);
  }
  std::printf("\n");
}

// Each side's figure under `key` against its own under `baseKey`, combined by
// `compare` (a ratio, a difference).
void PrintAgainstOwn(const AllResults& results, const std::string& key, const std::string& baseKey,
                     const std::string& label, const Figure& figure, double (*compare)(double, double),
                     const char* format) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  for (const auto& side : LocalSides()) {
    // A null base leaves baseValue at -1, and the cell then shows "-" even if the side has a
    // figure under `key`.
    const SideResults* base = Usable(results, baseKey, side);
    const double baseValue = base != nullptr ? figure(*base) : -1;
    // Capturing by reference is enough, since Cell calls the function before this iteration ends.
    const Figure against = [&](const SideResults& own) {
      const double value = figure(own);
      // The base must be above zero because compare may divide by it. With Ratio, 6.0 against 5.0
      // gives 1.2; with a base of 0 the result is -1 and prints as "-".
      return baseValue > 0 && value >= 0 ? compare(value, baseValue) : -1;
    };
    std::printf("%*s", kCellWidth, Cell(Find(results, key, side), against, format).c_str());
  }
  std::printf("\n");
}

double Ratio(double value, double base) { return value / base; }
// Never negative, so that a smaller figure still shows (as 0).
double Growth(double value, double base) { return value > base ? value - base : 0; }

// Ours against every other side of the row but the floor and the device
// layer (the peers, and any build given as a side), one line each.
void PrintVerdicts(const AllResults& results, const std::string& key, const std::vector<std::string>& sides) {
  // For the local sides this leaves the two libraries and any added build; for the network sides
  // it leaves pyserial.
  std::vector<std::string> others;
  for (const auto& side : sides) {
    if (side != "floor" && side != "ours" && side != "device layer") others.push_back(side);
  }
  // The verdicts of all the others arrive in one list, which the loops below regroup by side,
  // keeping the list's order within a line.
  const std::vector<Verdict> verdicts = VerdictsAgainst(results, key, others);
  for (const auto& other : others) {
    std::string line;
    for (const auto& verdict : verdicts) {
      if (verdict.other != other) continue;
      char part[120];
      // Each part is padded to fixed widths so that the verdicts of successive lines stand under
      // each other; snprintf cuts a part that would exceed the buffer.
      std::snprintf(part, sizeof part, "   %s %-6s %-24s", verdict.figure.c_str(), verdict.text.c_str(),
                    IntervalText(verdict.ratio).c_str());
      line += part;
    }
    // "  ours / " takes 9 characters, so padding the name to 23 ends the label at column 32. A
    // side without verdicts gets no line.
    if (!line.empty()) std::printf("  ours / %-*s%s\n", kLabelWidth - 9, other.c_str(), line.c_str());
  }
}

// A row of operations timed one by one (round trips, opens, line edges):
// `operations` names them in the CPU time's unit.
void PrintLatency(const AllResults& results, const std::string& key, bool withRatio, const char* operations,
                  const std::vector<std::string>& sides = LocalSides()) {
  // These two lines come from the pooled samples, while the ratio below pairs the sides round by
  // round. Dividing two printed medians therefore need not give the printed ratio.
  PrintFigure(results, key, "median (us)", Median, "%.1f", sides);
  PrintFigure(results, key, "p99 (us)", P99, "%.1f", sides);
  if (withRatio) PrintRatio(results, key, "median / floor, by round", kRoundMedian, sides);
  PrintFigure(results, key, std::string("CPU ms / 1000 ") + operations, Value(kCpuPerThousand), "%.1f", sides);
  if (withRatio) PrintRatio(results, key, "CPU / floor, by round", kCpuPerThousand, sides);
  PrintFigure(results, key, "rounds", RoundCount, "%.0f", sides);
  PrintFigure(results, key, "samples", SampleCount, "%.0f", sides);
  PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f", sides);
  PrintVerdicts(results, key, sides);
}

void PrintThroughput(const AllResults& results, const std::string& key,
                     const std::vector<std::string>& sides = LocalSides()) {
  // A stream has one rate per round and no pooled samples to rank, so this is the median of the
  // rounds that reported a rate.
  PrintFigure(results, key, "MiB/s (median of rounds)", Value(kRate), "%.1f", sides);
  PrintRatio(results, key, "MiB/s / floor, by round", kRate, sides);
  PrintFigure(results, key, "CPU ms / MiB", Value(kCpuPerMiB), "%.2f", sides);
  PrintRatio(results, key, "CPU / floor, by round", kCpuPerMiB, sides);
  // The smallest value over the rounds decides: 1, 1, 0 gives 0 and prints "NO", so one damaged
  // round is enough.
  PrintFigure(
      results, key, "every byte intact (all rounds)",
      [](const SideResults& side) { return side.MinValue("intact"); }, "yes/no", sides);
  PrintFigure(results, key, "rounds", RoundCount, "%.0f", sides);
  PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f", sides);
  PrintVerdicts(results, key, sides);
}

}  // namespace

// The placement is part of the key, so the same test's two runs stay apart: "throughput" becomes
// "throughput@one" or "throughput@any".
std::string ResultKey(const std::string& test, Placement placement) {
  return test + (placement == Placement::kOneCpu ? "@one" : "@any");
}

const char* PlacementText(Placement placement) {
  return placement == Placement::kOneCpu ? "all threads on one CPU" : "threads on any CPU";
}

void PrintTable(const AllResults& results) {
  // The empty label reserves the label column, so each side's name ends where its cells end.
  std::printf("%-*s", kLabelWidth, "");
  for (const auto& side : LocalSides()) std::printf("%*s", kCellWidth, side.c_str());
  std::printf("\n  (CPU: user + system time of the side's own threads over the measured part, without\n"
              "   the bench's far end; a ratio by round: the median of round k's ratios, +- half its\n"
              "   95%% interval; ours / a peer: ahead, level (the interval holds 1.0) or behind)\n");
  // kPlacements puts the single CPU first, so each test prints that block and then the one for any
  // CPU.
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    std::printf("receive round trip, 1 byte on a pty%s\n", where.c_str());
    PrintLatency(results, ResultKey("rx_latency", placement), true, "round trips");
  }
  for (const Placement placement : kPlacements) {
    std::printf("receive round trip, 1 byte on a pty, ours with its handler on the event thread (one hop)%s\n",
                (std::string(", ") + PlacementText(placement)).c_str());
    PrintLatency(results, ResultKey("rx_one_hop", placement), true, "round trips");
  }
  {
    // Whatever closed ports leave behind, in time and in memory.
    const std::string key = ResultKey("rx_after_opens", Placement::kOneCpu);
    // The base is the plain round trip at the same placement, so the two runs do not also differ
    // in where their threads ran.
    const std::string fresh = ResultKey("rx_latency", Placement::kOneCpu);
    std::printf("receive round trip after 10000 opens and closes of a pty, %s\n", PlacementText(Placement::kOneCpu));
    PrintFigure(results, key, "median (us)", Median, "%.1f");
    PrintAgainstOwn(results, key, fresh, "median / fresh process", Median, Ratio, "%.2fx");
    PrintFigure(results, key, "CPU ms / 1000 round trips", Value(kCpuPerThousand), "%.1f");
    PrintAgainstOwn(results, key, fresh, "CPU / fresh process", Value(kCpuPerThousand), Ratio, "%.2fx");
    PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f");
    // Memory is shown as a difference: 25 MiB against 20 prints 5.0, and 19 against 20 prints 0.0.
    PrintAgainstOwn(results, key, fresh, "peak RSS over fresh (MiB)", RssMiB, Growth, "%.1f");
  }
  for (const Placement placement : kPlacements) {
    std::printf("throughput, a 32 MiB stream through a pty (16 on any CPU; quick: 4), %s\n", PlacementText(placement));
    PrintThroughput(results, ResultKey("throughput", placement));
  }
  for (const Placement placement : kPlacements) {
    std::printf("line edge, far DTR -> our DSR handler (virtual pair), %s\n", PlacementText(placement));
    // The floor program offers no line_edge test, so the ratio lines are left out here.
    PrintLatency(results, ResultKey("line_edge", placement), false, "edges");
  }
  std::printf("  (a display that polls sees an edge after half its period: 50000 us at 100 ms, 100000 us at 200 ms)\n");
  std::printf("idle, 3 ports open for 10 s, %s\n", PlacementText(Placement::kAnyCpu));
  // Idle is read for one placement, so its key is built once outside any loop.
  const std::string idle = ResultKey("idle", Placement::kAnyCpu);
  PrintFigure(results, idle, "wake-ups per second", Value("wakeups_per_s"), "%.2f");
  PrintFigure(results, idle, "CPU ms per second", Value("cpu_ms_per_s"), "%.3f");
  PrintFigure(results, idle, "peak RSS (MiB)", RssMiB, "%.1f");
  for (const Placement placement : kPlacements) {
    std::printf("open + configure + close of a pty, %s\n", PlacementText(placement));
    PrintLatency(results, ResultKey("open_cycle", placement), true, "opens");
  }
  std::printf("save the tester's three settings files, %s\n", PlacementText(Placement::kAnyCpu));
  // These figures are values the runs reported per round, not samples, so each line is a median
  // over rounds. "ratio" is such a value too, and its median can differ from the quotient of the
  // two lines above it.
  const std::string save = ResultKey("settings_save", Placement::kAnyCpu);
  PrintFigure(results, save, "median (us)", Value("save_us"), "%.1f");
  PrintFigure(results, save, "same bytes, 1 replace each (us)", Value("plain_us"), "%.1f");
  PrintFigure(results, save, "save / plain replace", Value("ratio"), "%.2fx");
  PrintFigure(results, save, "CPU ms / 1000 saves", Value(kCpuPerThousand), "%.1f");
  PrintFigure(results, save, "same, plain replaces", Value("plain_cpu_ms_per_k"), "%.1f");
  PrintFigure(results, save, "rounds", RoundCount, "%.0f");
}

// The sides are passed explicitly at each call below; the default argument would print the local
// sides under the network header.
void PrintNetworkTable(const AllResults& results) {
  std::printf("\n%-*s", kLabelWidth, "network ports, through ser2net");
  for (const auto& side : kNetworkSides) std::printf("%*s", kCellWidth, side.c_str());
  std::printf("\n  (floor: a bare socket on ser2net's raw TCP connection; the others: RFC 2217;\n"
              "   each connection's device a socat pseudo-terminal pair, placed as the side;\n"
              "   pyserial's CPU is its python process's)\n");
  for (const Placement placement : kPlacements) {
    std::printf("round trip, 1 byte, %s\n", PlacementText(placement));
    PrintLatency(results, ResultKey("net_round_trip", placement), true, "round trips", kNetworkSides);
  }
  for (const Placement placement : kPlacements) {
    std::printf("throughput, a 16 MiB stream (quick: 4; pyserial: its rate over 256 KiB), %s\n", PlacementText(placement));
    PrintThroughput(results, ResultKey("net_throughput", placement), kNetworkSides);
  }
  std::printf("  (pyserial's peak RSS is its bench program's, not its python process's)\n");
}

}  // namespace bench
