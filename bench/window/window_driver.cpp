// Start-up to the first painted frame, peak memory and idle wake-ups of the
// tester beside a bare Qt Widgets window, measured in the same run on the
// display in DISPLAY (scripts/bench.sh starts an Xvfb for it); then how soon
// the tester opens a pulled port again once it is plugged back.
//   bench_window_driver [quick]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/child_run.h"
#include "harness/clock.h"
#include "harness/stats.h"

namespace {

using bench::ChildResult;

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Side {
  const char* name;
  std::string program;
  std::vector<double> startupMs, rssKb, wakeups;
};

bool Run(Side& side, const std::vector<std::string>& args) {
  setenv("BENCH_T0_NS", std::to_string(bench::NowNs()).c_str(), 1);
  const ChildResult run = bench::RunChild(side.program, args, -1, 200);
  if (run.outcome != ChildResult::Outcome::kOk) {
    std::fprintf(stderr, "  %s %s failed: %s\n", side.name, args[0].c_str(), run.error.c_str());
    return false;
  }
  auto value = [&](const char* key) {
    const auto it = run.values.find(key);
    return it == run.values.end() ? -1.0 : it->second;
  };
  if (args[0] == "startup") {
    side.startupMs.push_back(value("startup_ms"));
    side.rssKb.push_back(value("rss_kb"));
  } else {
    side.wakeups.push_back(value("wakeups_per_s"));
  }
  return true;
}

void Row(const char* what, double bare, double tester, const char* goal, bool met) {
  std::printf("%-34s %10.2f %10.2f %7.2fx   %-10s %s\n", what, bare, tester, bare > 0 ? tester / bare : 0.0, goal,
              met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: run under xvfb-run\n");
    return 2;
  }
  const std::string dir = bench::OwnDirectory();
  Side bare{"bare window", dir + "/bench_window_bare", {}, {}, {}};
  Side tester{"tester", dir + "/bench_window_tester", {}, {}, {}};
  const int rounds = quick ? 3 : 15;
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

  const double bStart = Median(bare.startupMs), tStart = Median(tester.startupMs);
  const double bRss = Median(bare.rssKb) / 1024, tRss = Median(tester.rssKb) / 1024;
  const double bIdle = Median(bare.wakeups), tIdle = Median(tester.wakeups);
  std::printf("\n%-34s %10s %10s %8s   %-10s\n", "window (Xvfb), medians", "bare", "tester", "ratio", "goal");
  Row("start-up to first frame, ms", bStart, tStart, "<= 1.3x", tStart <= 1.3 * bStart);
  Row("peak RSS, MiB", bRss, tRss, "<= 1.3x", tRss <= 1.3 * bRss);
  Row("idle wake-ups/s (3 ports open)", bIdle, tIdle, "<= bare", tIdle <= bIdle + 0.05);
  std::printf("  (the tester watches devices coming and going meanwhile; goal 0: %s)\n",
              tIdle <= 0.05 ? "met" : "MISSED");

  std::fprintf(stderr, "window re-open\n");
  const ChildResult reopen = bench::RunChild(
      dir + "/bench_window_reopen",
      quick ? std::vector<std::string>{"reopen", "count=50", "warmup=5"}
            : std::vector<std::string>{"reopen", "count=500", "warmup=50"},
      -1, 200);
  if (reopen.outcome != ChildResult::Outcome::kOk) {
    std::fprintf(stderr, "  re-open failed: %s\n", reopen.error.c_str());
    return 1;
  }
  const bench::Summary s = bench::Summarize(reopen.samples);
  std::printf("\n%-34s %10s %10s   %-10s\n", "re-open after plug-back, ms", "median", "p99", "goal");
  std::printf("%-34s %10.3f %10.3f   %-10s %s\n", "port plugged back to channel open", s.median / 1000,
              s.p99 / 1000, "< 5 median", s.median / 1000 < 5 ? "met" : "MISSED");
  std::printf("  (%zu cycles; a tool polling the port list needs half its period: 125-500 ms)\n", s.count);
  return ok ? 0 : 1;
}
