#include "report.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "harness/stats.h"

namespace bench {
namespace {

constexpr int kLabelWidth = 32;
constexpr int kCellWidth = 14;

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

// A figure of one side, or a negative number when it has none.
using Figure = std::function<double(const SideResults&)>;

double Median(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.5); }
double P99(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.99); }
double RssMiB(const SideResults& side) { return side.peakRssKb > 0 ? side.peakRssKb / 1024 : -1; }
double SampleCount(const SideResults& side) { return static_cast<double>(side.samples.size()); }
Figure Value(const std::string& name) {
  return [name](const SideResults& side) { return side.MedianValue(name); };
}

// `format` "yes/no" shows a figure of 1 or 0 as a word.
std::string Cell(const SideResults* side, const Figure& figure, const char* format) {
  if (side == nullptr || !side->attempted || side->unsupported) return "-";
  if (!side->error.empty()) return "FAILED";
  const double value = figure(*side);
  if (value < 0) return "-";
  if (std::string(format) == "yes/no") return value == 1 ? "yes" : "NO";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void PrintFigure(const AllResults& results, const std::string& key, const std::string& label, const Figure& figure,
                 const char* format, const std::vector<std::string>& sides = LocalSides()) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  for (const auto& side : sides) std::printf("%*s", kCellWidth, Cell(Find(results, key, side), figure, format).c_str());
  std::printf("\n");
}

// The side's figure divided by the floor's.
void PrintRatio(const AllResults& results, const std::string& key, const std::string& label, const Figure& figure,
                const std::vector<std::string>& sides = LocalSides()) {
  const SideResults* floor = Usable(results, key, "floor");
  const double base = floor != nullptr ? figure(*floor) : -1;
  PrintFigure(
      results, key, label,
      [&](const SideResults& side) {
        const double value = figure(side);
        return base > 0 && value >= 0 ? value / base : -1;
      },
      "%.2fx", sides);
}

// Each side's figure under `key` against its own under `baseKey`, combined by
// `compare` (a ratio, a difference).
void PrintAgainstOwn(const AllResults& results, const std::string& key, const std::string& baseKey,
                     const std::string& label, const Figure& figure, double (*compare)(double, double),
                     const char* format) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  for (const auto& side : LocalSides()) {
    const SideResults* base = Usable(results, baseKey, side);
    const double baseValue = base != nullptr ? figure(*base) : -1;
    const Figure against = [&](const SideResults& own) {
      const double value = figure(own);
      return baseValue > 0 && value >= 0 ? compare(value, baseValue) : -1;
    };
    std::printf("%*s", kCellWidth, Cell(Find(results, key, side), against, format).c_str());
  }
  std::printf("\n");
}

double Ratio(double value, double base) { return value / base; }
// Never negative, so that a smaller figure still shows (as 0).
double Growth(double value, double base) { return value > base ? value - base : 0; }

void PrintLatency(const AllResults& results, const std::string& key, bool withRatio,
                  const std::vector<std::string>& sides = LocalSides()) {
  PrintFigure(results, key, "median (us)", Median, "%.1f", sides);
  PrintFigure(results, key, "p99 (us)", P99, "%.1f", sides);
  if (withRatio) PrintRatio(results, key, "median / floor", Median, sides);
  PrintFigure(results, key, "samples", SampleCount, "%.0f", sides);
  PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f", sides);
}

void PrintThroughput(const AllResults& results, const std::string& key,
                     const std::vector<std::string>& sides = LocalSides()) {
  PrintFigure(results, key, "MiB/s (median of rounds)", Value("mib_per_s"), "%.1f", sides);
  PrintRatio(results, key, "MiB/s / floor", Value("mib_per_s"), sides);
  PrintFigure(
      results, key, "every byte intact (all rounds)",
      [](const SideResults& side) { return side.MinValue("intact"); }, "yes/no", sides);
  PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f", sides);
}

void PrintVerdict(const std::string& goal, bool measured, bool holds, const std::string& figures) {
  if (!measured) std::printf("  %-8s %s\n", "not run", goal.c_str());
  else std::printf("  %-8s %s (%s)\n", holds ? "holds" : "MISSED", goal.c_str(), figures.c_str());
}

// Ours against the floor, within `limit` times its median and below `peer`.
void PrintRoundTripGoal(const AllResults& results, const std::string& key, const std::string& peer, double limit,
                        const std::string& goal) {
  const auto* ours = Usable(results, key, "ours");
  const auto* floor = Usable(results, key, "floor");
  const auto* other = Usable(results, key, peer);
  const bool measured = ours != nullptr && floor != nullptr && other != nullptr;
  const double ratio = measured ? Median(*ours) / Median(*floor) : 0;
  const double peerRatio = measured ? Median(*other) / Median(*floor) : 0;
  char text[160];
  std::snprintf(text, sizeof text, "ours %.2fx, %s %.2fx", ratio, peer.c_str(), peerRatio);
  PrintVerdict(goal, measured, ratio <= limit && ratio < peerRatio, text);
}

// `side` against the floor, within `limit` times its median.
void PrintWithinFloor(const AllResults& results, const std::string& key, const std::string& side, double limit,
                      const std::string& goal) {
  const auto* measuredSide = Usable(results, key, side);
  const auto* floor = Usable(results, key, "floor");
  const bool measured = measuredSide != nullptr && floor != nullptr;
  const double ratio = measured ? Median(*measuredSide) / Median(*floor) : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  PrintVerdict(goal, measured, ratio <= limit, text);
}

}  // namespace

std::string ResultKey(const std::string& test, Placement placement) {
  return test + (placement == Placement::kOneCpu ? "@one" : "@any");
}

const char* PlacementText(Placement placement) {
  return placement == Placement::kOneCpu ? "all threads on one CPU" : "threads on any CPU";
}

void PrintTable(const AllResults& results) {
  std::printf("%-*s", kLabelWidth, "");
  for (const auto& side : LocalSides()) std::printf("%*s", kCellWidth, side.c_str());
  std::printf("\n");
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    std::printf("receive round trip, 1 byte on a pty%s\n", where.c_str());
    PrintLatency(results, ResultKey("rx_latency", placement), true);
  }
  for (const Placement placement : kPlacements) {
    std::printf("receive round trip, 1 byte on a pty, ours with its handler on the event thread (one hop)%s\n",
                (std::string(", ") + PlacementText(placement)).c_str());
    PrintLatency(results, ResultKey("rx_one_hop", placement), true);
  }
  {
    // Whatever closed ports leave behind, in time and in memory.
    const std::string key = ResultKey("rx_after_opens", Placement::kOneCpu);
    const std::string fresh = ResultKey("rx_latency", Placement::kOneCpu);
    std::printf("receive round trip after 10000 opens and closes of a pty, %s\n", PlacementText(Placement::kOneCpu));
    PrintFigure(results, key, "median (us)", Median, "%.1f");
    PrintAgainstOwn(results, key, fresh, "median / fresh process", Median, Ratio, "%.2fx");
    PrintFigure(results, key, "peak RSS (MiB)", RssMiB, "%.1f");
    PrintAgainstOwn(results, key, fresh, "peak RSS over fresh (MiB)", RssMiB, Growth, "%.1f");
  }
  for (const Placement placement : kPlacements) {
    std::printf("throughput, 64 MiB through a pty, %s\n", PlacementText(placement));
    PrintThroughput(results, ResultKey("throughput", placement));
  }
  for (const Placement placement : kPlacements) {
    std::printf("line edge, far DTR -> our DSR handler (virtual pair), %s\n", PlacementText(placement));
    PrintLatency(results, ResultKey("line_edge", placement), false);
  }
  std::printf("  (a display that polls sees an edge after half its period: 50000 us at 100 ms, 100000 us at 200 ms)\n");
  std::printf("idle, 3 ports open for 10 s, %s\n", PlacementText(Placement::kAnyCpu));
  const std::string idle = ResultKey("idle", Placement::kAnyCpu);
  PrintFigure(results, idle, "wake-ups per second", Value("wakeups_per_s"), "%.2f");
  PrintFigure(results, idle, "peak RSS (MiB)", RssMiB, "%.1f");
  for (const Placement placement : kPlacements) {
    std::printf("open + configure + close of a pty, %s\n", PlacementText(placement));
    PrintLatency(results, ResultKey("open_cycle", placement), true);
  }
  std::printf("save the tester's three settings files, %s\n", PlacementText(Placement::kAnyCpu));
  const std::string save = ResultKey("settings_save", Placement::kAnyCpu);
  PrintFigure(results, save, "median (us)", Value("save_us"), "%.1f");
  PrintFigure(results, save, "same bytes, 1 replace each (us)", Value("plain_us"), "%.1f");
  PrintFigure(results, save, "save / plain replace", Value("ratio"), "%.2fx");
}

void PrintNetworkTable(const AllResults& results) {
  std::printf("\n%-*s", kLabelWidth, "network ports, through ser2net");
  for (const auto& side : kNetworkSides) std::printf("%*s", kCellWidth, side.c_str());
  std::printf("\n  (floor: a bare socket on ser2net's raw TCP connection; the others: RFC 2217;\n"
              "   each connection's device a socat pseudo-terminal pair, placed as the side)\n");
  for (const Placement placement : kPlacements) {
    std::printf("round trip, 1 byte, %s\n", PlacementText(placement));
    PrintLatency(results, ResultKey("net_round_trip", placement), true, kNetworkSides);
  }
  for (const Placement placement : kPlacements) {
    std::printf("throughput, 64 MiB (pyserial: its rate over 4 MiB), %s\n", PlacementText(placement));
    PrintThroughput(results, ResultKey("net_throughput", placement), kNetworkSides);
  }
  std::printf("  (pyserial's peak RSS is its bench program's, not its python process's)\n");
}

void PrintGoals(const AllResults& results) {
  std::printf("\ngoals for ours\n");
  char text[160];
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    PrintWithinFloor(results, ResultKey("rx_latency", placement), "ours", 1.15,
                     "receive round trip, handler on the UI thread (smThreadSync), median <= 1.15x floor" + where);
    PrintWithinFloor(results, ResultKey("rx_one_hop", placement), "ours", 1.05,
                     "receive round trip, handler on the event thread (smNone), median <= 1.05x floor" + where);
    PrintWithinFloor(results, ResultKey("rx_latency", placement), "device layer", 1.05,
                     "receive round trip, the device layer alone, median <= 1.05x floor" + where);
  }
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    const std::string key = ResultKey("throughput", placement);
    const auto* ours = Usable(results, key, "ours");
    const auto* floor = Usable(results, key, "floor");
    const auto* sp = Usable(results, key, "libserialport");
    const auto* qt = Usable(results, key, "QSerialPort");
    const bool measured = ours != nullptr && floor != nullptr && sp != nullptr && qt != nullptr;
    const auto rate = [](const SideResults* side) { return side->MedianValue("mib_per_s"); };
    const double ratio = measured ? rate(ours) / rate(floor) : 0;
    const auto* better = measured && rate(sp) >= rate(qt) ? sp : qt;
    const double best = measured ? rate(better) / rate(floor) : 0;
    const bool intact = measured && ours->MinValue("intact") == 1;
    // Where the rounds of each lay: a verdict inside that spread is the machine's, not the code's.
    const auto span = [&](const SideResults* side) {
      return measured ? std::make_pair(side->MinValue("mib_per_s") / rate(floor), side->MaxValue("mib_per_s") / rate(floor))
                      : std::make_pair(0.0, 0.0);
    };
    const auto [oursLow, oursHigh] = span(ours);
    const auto [bestLow, bestHigh] = span(better);
    std::snprintf(text, sizeof text, "ours %.2fx (rounds %.2fx-%.2fx), the better peer %.2fx (rounds %.2fx-%.2fx), %s",
                  ratio, oursLow, oursHigh, best, bestLow, bestHigh, intact ? "intact" : "bytes lost or changed");
    PrintVerdict("throughput >= the better peer's, every byte intact" + where, measured, ratio >= best && intact,
                 text);
    const auto* layer = Usable(results, key, "device layer");
    const double layerRatio = layer != nullptr && floor != nullptr ? rate(layer) / rate(floor) : 0;
    const bool layerIntact = layer != nullptr && layer->MinValue("intact") == 1;
    std::snprintf(text, sizeof text, "%.2fx, %s", layerRatio, layerIntact ? "intact" : "bytes lost or changed");
    PrintVerdict("throughput of the device layer alone >= 0.95x floor, every byte intact" + where,
                 layer != nullptr && floor != nullptr, layerRatio >= 0.95 && layerIntact, text);
  }
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    const auto* ours = Usable(results, ResultKey("line_edge", placement), "ours");
    const double median = ours != nullptr ? Median(*ours) : 0;
    std::snprintf(text, sizeof text, "%.1f us", median);
    PrintVerdict("line-edge median under 1 ms" + where, ours != nullptr, median < 1000, text);
  }
  {
    const auto* ours = Usable(results, ResultKey("idle", Placement::kAnyCpu), "ours");
    const double wakeups = ours != nullptr ? ours->MedianValue("wakeups_per_s") : -1;
    std::snprintf(text, sizeof text, "%.2f per second", wakeups);
    PrintVerdict("no wake-ups while idle", ours != nullptr, wakeups == 0, text);
  }
  for (const Placement placement : kPlacements) {
    const std::string where = std::string(", ") + PlacementText(placement);
    const std::string key = ResultKey("open_cycle", placement);
    const auto* ours = Usable(results, key, "ours");
    const auto* floor = Usable(results, key, "floor");
    const auto* sp = Usable(results, key, "libserialport");
    const bool measured = ours != nullptr && floor != nullptr && sp != nullptr;
    const double ratio = measured ? Median(*ours) / Median(*floor) : 0;
    const double peerRatio = measured ? Median(*sp) / Median(*floor) : 0;
    std::snprintf(text, sizeof text, "ours %.2fx, libserialport %.2fx", ratio, peerRatio);
    PrintVerdict("open + configure + close <= libserialport's ratio to the raw calls" + where, measured,
                 ratio <= peerRatio, text);
  }
  for (const Placement placement : kPlacements)
    PrintRoundTripGoal(results, ResultKey("net_round_trip", placement), "pyserial", 1.2,
                       "network round trip median <= 1.2x raw TCP floor and below pyserial, " +
                           std::string(PlacementText(placement)));
  for (const Placement placement : kPlacements) {
    const std::string key = ResultKey("net_throughput", placement);
    const auto* ours = Usable(results, key, "ours");
    const auto* floor = Usable(results, key, "floor");
    const auto* pyserial = Usable(results, key, "pyserial");
    const bool measured = ours != nullptr && floor != nullptr && pyserial != nullptr;
    const double rate = measured ? ours->MedianValue("mib_per_s") : 0;
    const double ratio = measured ? rate / floor->MedianValue("mib_per_s") : 0;
    const double pyRate = measured ? pyserial->MedianValue("mib_per_s") : 0;
    const bool intact = measured && ours->MinValue("intact") == 1;
    std::snprintf(text, sizeof text, "ours %.2fx, %.1f MiB/s against pyserial's %.1f, %s", ratio, rate, pyRate,
                  intact ? "intact" : "bytes lost or changed");
    PrintVerdict("network throughput >= 0.9x raw TCP floor, every byte intact, above pyserial, " +
                     std::string(PlacementText(placement)),
                 measured, ratio >= 0.9 && intact && rate > pyRate, text);
  }
  {
    const auto* ours = Usable(results, ResultKey("settings_save", Placement::kAnyCpu), "ours");
    const double ratio = ours != nullptr ? ours->MedianValue("ratio") : 0;
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    PrintVerdict("saving three settings files <= 1.5x one plain replace each", ours != nullptr, ratio <= 1.5, text);
  }
}

}  // namespace bench
