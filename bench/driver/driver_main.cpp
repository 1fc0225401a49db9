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

namespace {

using namespace bench;

struct TestPlan {
  std::string test;
  Placement placement;
  int rounds;
  std::vector<std::string> args;
  std::vector<std::string> quickArgs;
};

// Many short rounds: the machine is shared, and where the scheduler puts the
// threads changes from run to run. On any CPU a process keeps the placement
// it got for its whole run (a round trip of 35 or of 48 us, a stream of 125
// or of 150 MiB/s, whichever side it is): those rows take many rounds, so
// that each side's median rests on many placements, not on a few draws.
const std::vector<TestPlan> kPlans = {
    {"rx_latency", Placement::kOneCpu, 6, {"count=1000", "warmup=100"}, {"count=200", "warmup=20"}},
    {"rx_latency", Placement::kAnyCpu, 24, {"count=250", "warmup=50"}, {"count=50", "warmup=10"}},
    // Ours with its handler on the event thread (one hop, as the peers
    // deliver), beside the floor only.
    {"rx_one_hop", Placement::kOneCpu, 6, {"count=1000", "warmup=100"}, {"count=200", "warmup=20"}},
    {"rx_one_hop", Placement::kAnyCpu, 24, {"count=250", "warmup=50"}, {"count=50", "warmup=10"}},
    // Against rx_latency@one: the same round trip after 10,000 opens and closes
    // (on one CPU, where the round trip varies least from run to run).
    {"rx_after_opens", Placement::kOneCpu, 6, {"count=1000", "warmup=100", "opens=10000"},
     {"count=200", "warmup=20", "opens=2000"}},
    {"throughput", Placement::kOneCpu, 5, {"bytes=67108864"}, {"bytes=4194304"}},
    {"throughput", Placement::kAnyCpu, 12, {"bytes=67108864"}, {"bytes=4194304"}},
    {"line_edge", Placement::kOneCpu, 6, {"count=500", "warmup=50"}, {"count=100", "warmup=10"}},
    {"line_edge", Placement::kAnyCpu, 6, {"count=500", "warmup=50"}, {"count=100", "warmup=10"}},
    {"idle", Placement::kAnyCpu, 1, {"seconds=10"}, {"seconds=1"}},
    {"open_cycle", Placement::kOneCpu, 6, {"count=500", "warmup=50"}, {"count=100", "warmup=10"}},
    {"open_cycle", Placement::kAnyCpu, 6, {"count=500", "warmup=50"}, {"count=100", "warmup=10"}},
    {"settings_save", Placement::kAnyCpu, 3, {"count=40", "warmup=4"}, {"count=8", "warmup=2"}},
    // Through ser2net, whose processes are placed as the side is. On any CPU
    // its latency jumps between a fast and a slow state for seconds at a time
    // (where the scheduler put the hops): many short rounds give each side
    // its share of both.
    {"net_round_trip", Placement::kOneCpu, 20, {"count=150", "warmup=20"}, {"count=50", "warmup=5"}},
    {"net_round_trip", Placement::kAnyCpu, 20, {"count=150", "warmup=20"}, {"count=50", "warmup=5"}},
    {"net_throughput", Placement::kOneCpu, 5, {"bytes=67108864"}, {"bytes=4194304"}},
    {"net_throughput", Placement::kAnyCpu, 5, {"bytes=67108864"}, {"bytes=4194304"}},
};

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
    for (int round = 0; round < plan.rounds; ++round) {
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
  }
  std::printf("\n");
  PrintTable(results);
  PrintNetworkTable(results);
  PrintGoals(results);
  return 0;
}
