// pyserial's RFC 2217 client (Debian's python3-serial) through the same
// ser2net connection as ours. The far end is this program's, as every
// side's; the client is a python process (peers/pyserial_client.py) that
// echoes what comes, or hands what it read back through a pipe to be checked
// here.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "comm/tests/net_servers.h"
#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/net_ends.h"
#include "harness/proc_stats.h"
#include "harness/program.h"

namespace {

using namespace bench;

// pyserial reads a few hundred kilobytes a second: its rate is taken over
// this much of the stream, not the whole, so that a round stays short.
constexpr std::uint64_t kStreamLimit = 256ull << 10;

// The client, started and open; nullptr with `error` when it did not open.
std::unique_ptr<comm::testing::ChildProcess> StartClient(const Options& options, const std::string& mode,
                                                         std::uint64_t bytes, std::string& error) {
  // pyserial's client waits for answers to SET-CONTROL that ser2net never
  // sends for a pseudo-terminal unless told not to.
  auto client = std::make_unique<comm::testing::ChildProcess>(
      std::vector<std::string>{"/usr/bin/python3", PYSERIAL_CLIENT, "rfc2217://" + options.rfc2217 + "?ign_set_control",
                               mode, std::to_string(bytes)},
      "");
  char ready = 0;
  pollfd p{client->Output(), POLLIN, 0};
  if (!client->Started() || poll(&p, 1, 30000) <= 0 || read(client->Output(), &ready, 1) != 1 || ready != 'R') {
    error = "pyserial's client did not open " + options.rfc2217;
    return nullptr;
  }
  return client;
}

int NetRoundTrip(const Options& options) {
  std::string error;
  const int far = OpenFarDevice(options.rfc2217Far, error);
  if (far < 0) return Fail(error);
  auto client = StartClient(options, "round_trip", 0, error);
  if (!client) return Fail(error);
  RoundTripFarEnd farEnd;
  // The side is the python process; this one only holds the far end.
  farEnd.SetSideCpu([pid = client->Pid()] { return ChildCpuNs(pid); });
  farEnd.Start(far, options.warmup, options.count);
  farEnd.Join();
  client->Kill(SIGTERM);
  close(far);
  return ReportSamples(farEnd);
}

int NetThroughput(const Options& options) {
  std::string error;
  const int far = OpenFarDevice(options.rfc2217Far, error);
  if (far < 0) return Fail(error);
  const std::uint64_t bytes = std::min(options.bytes, kStreamLimit);
  auto client = StartClient(options, "stream", bytes, error);
  if (!client) return Fail(error);
  StreamChecker checker(bytes);
  auto buffer = std::make_unique<std::uint8_t[]>(64 * 1024);
  StreamFarEnd farEnd;
  // The side is the python process: this one holds the far end and checks.
  const std::int64_t cpuStart = ChildCpuNs(client->Pid());
  farEnd.Start(far, bytes);
  const Deadline limit(90);
  while (!checker.Complete() && !limit.Passed()) {
    pollfd p{client->Output(), POLLIN, 0};
    if (poll(&p, 1, limit.RemainingMs()) <= 0) continue;
    const ssize_t n = read(client->Output(), buffer.get(), 64 * 1024);
    if (n <= 0) break;
    checker.Take(buffer.get(), static_cast<std::size_t>(n));
  }
  const Stamp end = StampNow();
  const std::int64_t cpuEnd = ChildCpuNs(client->Pid());
  client->Kill(SIGTERM);
  close(far);
  return ReportStream(farEnd, end, checker, bytes, cpuStart >= 0 && cpuEnd >= cpuStart ? cpuEnd - cpuStart : -1);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunProgram(argc, argv, {{"net_round_trip", NetRoundTrip}, {"net_throughput", NetThroughput}});
}
