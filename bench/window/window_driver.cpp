// Start-up to the first painted frame, its CPU time, peak memory and idle
// wake-ups of the tester beside a bare Qt Widgets window, measured in the
// same run on the display in DISPLAY (scripts/bench.sh starts an Xvfb for
// it); then how soon the tester opens a pulled port again once it is plugged
// back. The start-ups alternate, and each ratio is the median over rounds of
// round k's tester / bare, with its 95% interval (a paired bootstrap).
//   bench_window_driver [quick]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/child_run.h"
#include "harness/clock.h"
#include "harness/stats.h"
#include "verdict/bootstrap.h"

namespace {

using bench::ChildResult;
using bench::Interval;

struct Side {
  const char* name;
  std::string program;
  // Every figure by name, one entry per round.
  std::map<std::string, std::vector<double>> rounds;
};

bool Run(Side& side, const std::vector<std::string>& args) {
  setenv("BENCH_T0_NS", std::to_string(bench::NowNs()).c_str(), 1);
  const ChildResult run = bench::RunChild(side.program, args, -1, 200);
  if (run.outcome != ChildResult::Outcome::kOk) {
    std::fprintf(stderr, "  %s %s failed: %s\n", side.name, args[0].c_str(), run.error.c_str());
    return false;
  }
  for (const auto& [name, value] : run.values) side.rounds[args[0] + "." + name].push_back(value);
  if (!run.samples.empty()) side.rounds[args[0] + ".median_us"].push_back(bench::Percentile(run.samples, 0.5));
  return true;
}

// "met" when the whole interval is below `limit`, "MISSED" when all of it is
// above, "unsure" when it holds the limit.
const char* Verdict(const Interval& interval, double limit) {
  switch (bench::Against(interval, limit)) {
    case bench::Side::kBelow:
      return "met";
    case bench::Side::kAbove:
      return "MISSED";
    case bench::Side::kHolds:
      break;
  }
  return "unsure";
}

double Median(const std::vector<double>& values) { return values.empty() ? -1 : bench::Percentile(values, 0.5); }

// A figure of both sides, and tester / bare by round against `limit` (none
// for a limit of 0).
void Row(const char* what, const Side& bare, const Side& tester, const std::string& figure, double scale,
         double limit) {
  const auto& b = bare.rounds.at(figure);
  const auto& t = tester.rounds.at(figure);
  const Interval ratio = bench::PairedMedianRatio(t, b);
  char interval[64], goal[32] = "";
  std::snprintf(interval, sizeof interval, "%.2fx [%.2f-%.2f]%s", ratio.median, ratio.low, ratio.high,
                ratio.HalfWidth() > 0.05 ? " wide" : "");
  if (limit > 0) std::snprintf(goal, sizeof goal, "<= %.1fx", limit);
  std::printf("%-34s %10.2f %10.2f  %-24s %-8s %s\n", what, Median(b) * scale, Median(t) * scale, interval, goal,
              limit > 0 ? Verdict(ratio, limit) : "");
}

// Re-opens in rounds of their own process each, so that the median's
// interval rests on many processes.
bool PrintReopen(const std::string& dir, bool quick, int rounds) {
  Side reopen{"re-open", dir + "/bench_window_reopen", {}};
  const std::vector<std::string> args = quick ? std::vector<std::string>{"reopen", "count=20", "warmup=3"}
                                              : std::vector<std::string>{"reopen", "count=40", "warmup=5"};
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "window re-open round %d\n", round + 1);
    if (!Run(reopen, args)) return false;
  }
  std::vector<double> ms;
  for (const double us : reopen.rounds["reopen.median_us"]) ms.push_back(us / 1000);
  const Interval median = bench::BootstrapMedian(ms);
  std::printf("\n%-34s %-26s %10s   %-10s\n", "re-open after plug-back", "median ms [95% interval]", "CPU ms/1000",
              "goal");
  char interval[64];
  std::snprintf(interval, sizeof interval, "%.3f [%.3f-%.3f]%s", median.median, median.low, median.high,
                median.HalfWidth() > 0.05 ? " wide" : "");
  std::printf("%-34s %-26s %10.1f   %-10s %s\n", "port plugged back to channel open", interval,
              Median(reopen.rounds["reopen.cpu_ms_per_k"]), "< 5 median", Verdict(median, 5));
  std::printf("  (%d rounds of %s; a tool polling the port list needs half its period: 125-500 ms)\n", rounds,
              args[1].c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: run under xvfb-run\n");
    return 2;
  }
  const std::string dir = bench::OwnDirectory();
  Side bare{"bare window", dir + "/bench_window_bare", {}};
  Side tester{"tester", dir + "/bench_window_tester", {}};
  const int rounds = quick ? 5 : 15;
  const std::string idleSeconds = quick ? "seconds=2" : "seconds=10";
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    // Alternating which goes first, so a busy spell hits both alike.
    std::fprintf(stderr, "window startup round %d\n", round + 1);
    Side& first = round % 2 ? tester : bare;
    Side& second = round % 2 ? bare : tester;
    ok = Run(first, {"startup"}) && ok;
    ok = Run(second, {"startup"}) && ok;
  }
  std::fprintf(stderr, "window idle\n");
  ok = Run(bare, {"idle", idleSeconds}) && ok;
  ok = Run(tester, {"idle", idleSeconds}) && ok;
  if (!ok) return 1;

  std::printf("\n%-34s %10s %10s  %-24s %-8s\n", "window (Xvfb), medians of rounds", "bare", "tester",
              "tester / bare, by round", "goal");
  Row("start-up to first frame, ms", bare, tester, "startup.startup_ms", 1, 1.3);
  Row("CPU to first frame, ms", bare, tester, "startup.cpu_ms", 1, 0);
  Row("peak RSS, MiB", bare, tester, "startup.rss_kb", 1.0 / 1024, 1.3);
  const double bIdle = Median(bare.rounds["idle.wakeups_per_s"]), tIdle = Median(tester.rounds["idle.wakeups_per_s"]);
  std::printf("%-34s %10.2f %10.2f  %-24s %-8s %s\n", "idle wake-ups/s (3 ports open)", bIdle, tIdle, "(one round)",
              "<= bare", tIdle <= bIdle + 0.05 ? "met" : "MISSED");
  std::printf("%-34s %10.3f %10.3f\n", "idle CPU ms/s", Median(bare.rounds["idle.cpu_ms_per_s"]),
              Median(tester.rounds["idle.cpu_ms_per_s"]));
  std::printf("  (the tester watches devices coming and going meanwhile; goal 0 wake-ups: %s)\n",
              tIdle <= 0.05 ? "met" : "MISSED");

  return PrintReopen(dir, quick, rounds) ? 0 : 1;
}
