#include "report.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "harness/stats.h"

namespace bench {
namespace {

constexpr int kLabelWidth = 34;
constexpr int kCellWidth = 14;

const SideResults* Find(const AllResults& results, const std::string& test, const std::string& side) {
  const auto t = results.find(test);
  if (t == results.end()) return nullptr;
  const auto s = t->second.find(side);
  return s == t->second.end() ? nullptr : &s->second;
}

// A figure of one side, or a negative number when it has none.
using Figure = std::function<double(const SideResults&)>;

double Median(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.5); }
double P99(const SideResults& side) { return side.samples.empty() ? -1 : Percentile(side.samples, 0.99); }
double RssMiB(const SideResults& side) { return side.peakRssKb > 0 ? side.peakRssKb / 1024 : -1; }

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

void PrintRow(const std::string& label, const std::vector<std::string>& cells) {
  std::printf("  %-*s", kLabelWidth - 2, label.c_str());
  for (const auto& cell : cells) std::printf("%*s", kCellWidth, cell.c_str());
  std::printf("\n");
}

void PrintFigure(const AllResults& results, const std::string& test, const std::string& label, const Figure& figure,
                 const char* format) {
  std::vector<std::string> cells;
  for (const auto& side : kSides) cells.push_back(Cell(Find(results, test, side), figure, format));
  PrintRow(label, cells);
}

// The side's figure divided by the floor's.
void PrintRatio(const AllResults& results, const std::string& test, const std::string& label, const Figure& figure) {
  const SideResults* floor = Find(results, test, "floor");
  const double base = floor != nullptr && floor->Usable() ? figure(*floor) : -1;
  PrintFigure(
      results, test, label,
      [&](const SideResults& side) {
        const double value = figure(side);
        return base > 0 && value >= 0 ? value / base : -1;
      },
      "%.2fx");
}

void PrintHeading(const std::string& title) { std::printf("%s\n", title.c_str()); }

void PrintLatencyFigures(const AllResults& results, const std::string& test, bool withRatio) {
  PrintFigure(results, test, "median (us)", Median, "%.1f");
  PrintFigure(results, test, "p99 (us)", P99, "%.1f");
  if (withRatio) PrintRatio(results, test, "median / floor", Median);
  PrintFigure(
      results, test, "samples", [](const SideResults& side) { return static_cast<double>(side.samples.size()); },
      "%.0f");
  PrintFigure(results, test, "peak RSS (MiB)", RssMiB, "%.1f");
}

Figure Value(const std::string& name) {
  return [name](const SideResults& side) { return side.MedianValue(name); };
}

}  // namespace

void PrintTable(const AllResults& results) {
  std::printf("%-*s", kLabelWidth, "");
  for (const auto& side : kSides) std::printf("%*s", kCellWidth, side.c_str());
  std::printf("\n");

  PrintHeading("receive round trip, 1 byte on a pty");
  PrintLatencyFigures(results, "rx_latency", true);

  PrintHeading("throughput, pty");
  PrintFigure(results, "throughput", "MiB/s (median of rounds)", Value("mib_per_s"), "%.1f");
  PrintRatio(results, "throughput", "MiB/s / floor", Value("mib_per_s"));
  PrintFigure(
      results, "throughput", "every byte intact (all rounds)",
      [](const SideResults& side) { return side.MinValue("intact"); }, "yes/no");
  PrintFigure(results, "throughput", "peak RSS (MiB)", RssMiB, "%.1f");

  PrintHeading("line edge, far DTR -> DSR handler (virtual pair)");
  PrintLatencyFigures(results, "line_edge", false);
  std::printf("  (a display polling every 100 ms sees an edge after 50000 us on average, every 200 ms after 100000 us)\n");

  PrintHeading("idle, 3 ports open");
  PrintFigure(results, "idle", "wake-ups per second", Value("wakeups_per_s"), "%.2f");
  PrintFigure(results, "idle", "peak RSS (MiB)", RssMiB, "%.1f");

  PrintHeading("open + configure + close of a pty");
  PrintLatencyFigures(results, "open_cycle", true);
}

void PrintGoals(const AllResults& results) {
  std::printf("\ngoals for ours\n");
  const auto verdict = [](const char* goal, bool measured, bool holds, const std::string& figures) {
    if (!measured) std::printf("  %-8s %s\n", "not run", goal);
    else std::printf("  %-8s %s (%s)\n", holds ? "holds" : "MISSED", goal, figures.c_str());
  };
  const auto usable = [&](const std::string& test, const std::string& side) {
    const SideResults* found = Find(results, test, side);
    return found != nullptr && found->Usable() ? found : nullptr;
  };
  char text[160];

  {
    const auto* ours = usable("rx_latency", "ours");
    const auto* floor = usable("rx_latency", "floor");
    const auto* qt = usable("rx_latency", "QSerialPort");
    const bool measured = ours != nullptr && floor != nullptr && qt != nullptr;
    const double ratio = measured ? Median(*ours) / Median(*floor) : 0;
    const double qtRatio = measured ? Median(*qt) / Median(*floor) : 0;
    std::snprintf(text, sizeof text, "ours %.2fx, QSerialPort %.2fx", ratio, qtRatio);
    verdict("receive round trip median <= 1.5x floor and below QSerialPort", measured,
            ratio <= 1.5 && ratio < qtRatio, text);
  }
  {
    const auto* ours = usable("throughput", "ours");
    const auto* floor = usable("throughput", "floor");
    const bool measured = ours != nullptr && floor != nullptr;
    const double ratio = measured ? ours->MedianValue("mib_per_s") / floor->MedianValue("mib_per_s") : 0;
    const bool intact = measured && ours->MinValue("intact") == 1;
    std::snprintf(text, sizeof text, "%.2fx, %s", ratio, intact ? "intact" : "bytes lost or changed");
    verdict("throughput >= 0.9x floor, every byte intact", measured, ratio >= 0.9 && intact, text);
  }
  {
    const auto* ours = usable("line_edge", "ours");
    const double median = ours != nullptr ? Median(*ours) : 0;
    std::snprintf(text, sizeof text, "%.1f us", median);
    verdict("line-edge median under 1 ms", ours != nullptr, median < 1000, text);
  }
  {
    const auto* ours = usable("idle", "ours");
    const double wakeups = ours != nullptr ? ours->MedianValue("wakeups_per_s") : -1;
    std::snprintf(text, sizeof text, "%.2f per second", wakeups);
    verdict("no wake-ups while idle", ours != nullptr, wakeups == 0, text);
  }
  {
    const auto* ours = usable("open_cycle", "ours");
    const auto* floor = usable("open_cycle", "floor");
    const bool measured = ours != nullptr && floor != nullptr;
    const double ratio = measured ? Median(*ours) / Median(*floor) : 0;
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    verdict("open + configure + close <= 2.5x raw", measured, ratio <= 2.5, text);
  }
}

}  // namespace bench
