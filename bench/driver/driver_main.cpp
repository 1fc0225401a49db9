// Runs every bench program for every test, the sides interleaved round by
// round so that a busy spell of the shared machine hits them alike, and prints
// one table with the ratios to the floor.
//   bench_driver [quick] [only=<test>[,<test>...]] [side=<name>=<program>...]
// A side= adds a program (another build of ours, say the version before) to
// the rows on ptys and virtual ports, as a column after the peers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/child_run.h"
#include "driver/net_rig.h"
#include "driver/report.h"
#include "harness/clock.h"

namespace {

using namespace bench;

struct TestPlan {
  std::string test;
  Placement placement;
  int rounds;
  std::vector<std::string> args;
  std::vector<std::string> quickArgs;
};

// A verdict is the median over rounds of ours / the other side's figure,
// round k with round k (the sides of a round run one after the other), with
// its 95% interval by bootstrap: the more rounds, the narrower. A round is
// one short process per side: the machine is shared, and on any CPU a
// process keeps the placement it got for its whole run (a round trip of 20
// or of 90 us, a stream of 100 or of 150 MiB/s, whichever side it is), so
// those rows take twice the rounds, for each side's share of placements.
constexpr int kRounds = 15;
constexpr int kPlacedRounds = 30;
// A quick run: every row, few rounds of short runs, intervals wide.
constexpr int kQuickRounds = 5;

const std::vector<TestPlan> kPlans = {
    {"rx_latency", Placement::kOneCpu, kRounds, {"count=400", "warmup=50"}, {"count=150", "warmup=20"}},
    {"rx_latency", Placement::kAnyCpu, kPlacedRounds, {"count=200", "warmup=50"}, {"count=150", "warmup=20"}},
    // Ours with its handler on the event thread (one hop, as the peers
    // deliver), beside the floor only.
    {"rx_one_hop", Placement::kOneCpu, kRounds, {"count=400", "warmup=50"}, {"count=150", "warmup=20"}},
    {"rx_one_hop", Placement::kAnyCpu, kPlacedRounds, {"count=200", "warmup=50"}, {"count=150", "warmup=20"}},
    // Against rx_latency@one: the same round trip after 10,000 opens and closes
    // (on one CPU, where the round trip varies least from run to run).
    {"rx_after_opens", Placement::kOneCpu, kRounds, {"count=400", "warmup=50", "opens=10000"},
     {"count=150", "warmup=20", "opens=2000"}},
    {"throughput", Placement::kOneCpu, kRounds, {"bytes=33554432"}, {"bytes=4194304"}},
    {"throughput", Placement::kAnyCpu, kPlacedRounds, {"bytes=16777216"}, {"bytes=4194304"}},
    {"line_edge", Placement::kOneCpu, kRounds, {"count=200", "warmup=20"}, {"count=100", "warmup=10"}},
    {"line_edge", Placement::kAnyCpu, kRounds, {"count=200", "warmup=20"}, {"count=100", "warmup=10"}},
    // One long quiet spell, not a contest: one round.
    {"idle", Placement::kAnyCpu, 1, {"seconds=10"}, {"seconds=1"}},
    {"open_cycle", Placement::kOneCpu, kRounds, {"count=100", "warmup=10"}, {"count=50", "warmup=5"}},
    {"open_cycle", Placement::kAnyCpu, kRounds, {"count=100", "warmup=10"}, {"count=50", "warmup=5"}},
    {"settings_save", Placement::kAnyCpu, kRounds, {"count=10", "warmup=2"}, {"count=6", "warmup=2"}},
    // Through ser2net, whose processes are placed as the side is. On any CPU
    // its latency jumps between a fast and a slow state for seconds at a time
    // (where the scheduler put the hops): many short rounds give each side
    // its share of both.
    {"net_round_trip", Placement::kOneCpu, kRounds, {"count=150", "warmup=20"}, {"count=50", "warmup=5"}},
    {"net_round_trip", Placement::kAnyCpu, kPlacedRounds, {"count=100", "warmup=20"}, {"count=50", "warmup=5"}},
    // Long enough (a second or so) that the connection's start weighs
    // little on the rate.
    {"net_throughput", Placement::kOneCpu, kRounds, {"bytes=16777216"}, {"bytes=4194304"}},
    {"net_throughput", Placement::kAnyCpu, kRounds, {"bytes=16777216"}, {"bytes=4194304"}},
};

int RoundsOf(const TestPlan& plan, bool quick) { return quick ? std::min(plan.rounds, kQuickRounds) : plan.rounds; }

// Side and program; a program without a slash is one of the driver's own directory.
std::vector<std::pair<std::string, std::string>> kPrograms = {
    {"floor", "bench_floor"},
    {"ours", "bench_comport"},
    {"device layer", "bench_commlayer"},
    {"libserialport", "bench_libserialport"},
    {"QSerialPort", "bench_qserialport"},
    {"pyserial", "bench_pyserial"},
};

bool IsNetworkTest(const std::string& test) { return test.rfind("net_", 0) == 0; }

constexpr int kRunLimitSeconds = 200;

// Whether `test` is one of the comma-separated `tests`.
bool Listed(const std::string& test, const std::string& tests) {
  return ("," + tests + ",").find("," + test + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  std::vector<std::string> extraSides;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t named = arg.find('=', 5);
    if (arg == "quick") quick = true;
    else if (arg.rfind("only=", 0) == 0) only = arg.substr(5);
    else if (arg.rfind("side=", 0) == 0 && named != std::string::npos && named > 5 && named + 1 < arg.size()) {
      extraSides.push_back(arg.substr(5, named - 5));
      kPrograms.emplace_back(extraSides.back(), arg.substr(named + 1));
      AddLocalSide(extraSides.back());
    } else {
      std::fprintf(stderr, "usage: %s [quick] [only=<test>[,<test>...]] [side=<name>=<program>...]\n", argv[0]);
      return 2;
    }
  }
  const std::string directory = OwnDirectory();
  const int pinnedCpu = LastAllowedCpu();
  AllResults results;
  NetRig rig;
  std::string rigError;
  bool rigStarted = false;
  for (const auto& plan : kPlans) {
    if (!only.empty() && !Listed(plan.test, only)) continue;
    if (IsNetworkTest(plan.test)) {
      // The server starts once, for the first network row.
      if (!rigStarted && rigError.empty()) {
        rigStarted = rig.Start(rigError);
        if (!rigStarted) std::fprintf(stderr, "network rows not run: %s\n", rigError.c_str());
      }
      if (!rigStarted) continue;
      rig.Place(plan.placement == Placement::kOneCpu ? pinnedCpu : -1);
    }
    const std::string key = ResultKey(plan.test, plan.placement);
    const int cpu = plan.placement == Placement::kOneCpu ? pinnedCpu : -1;
    const int rounds = RoundsOf(plan, quick);
    const std::int64_t rowStart = NowNs();
    for (int round = 0; round < rounds; ++round) {
      // Each round starts with another side, so none always runs first.
      for (std::size_t k = 0; k < kPrograms.size(); ++k) {
        const auto& [side, program] = kPrograms[(k + static_cast<std::size_t>(round)) % kPrograms.size()];
        if (IsNetworkTest(plan.test) &&
            std::find(extraSides.begin(), extraSides.end(), side) != extraSides.end())
          continue;
        const std::string path = program.find('/') == std::string::npos ? directory + "/" + program : program;
        if (access(path.c_str(), X_OK) != 0) continue;
        std::vector<std::string> args{plan.test};
        const auto& extra = quick ? plan.quickArgs : plan.args;
        args.insert(args.end(), extra.begin(), extra.end());
        if (IsNetworkTest(plan.test)) {
          const auto server = rig.Args();
          args.insert(args.end(), server.begin(), server.end());
          rig.AwaitIdle();
        }
        std::fprintf(stderr, "%s round %d: %s\n", key.c_str(), round + 1, side.c_str());
        const ChildResult run = RunChild(path, args, cpu, kRunLimitSeconds);
        if (run.outcome == ChildResult::Outcome::kFailed) {
          std::fprintf(stderr, "  %s failed: %s\n", program.c_str(), run.error.c_str());
        }
        results[key][side].Add(run);
      }
    }
    // What a row takes, to plan the rounds of a full run by.
    std::fprintf(stderr, "%s: %d rounds in %.1f s\n", key.c_str(), rounds, static_cast<double>(NowNs() - rowStart) / 1e9);
  }
  std::printf("\n");
  PrintTable(results);
  PrintNetworkTable(results);
  PrintGoals(results);
  return 0;
}
