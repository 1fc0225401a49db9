/*
 * Turns the command line into Options, looks the test up by name, runs it under an alarm, and
 * prints its figures on stdout while errors go to stderr. Tests report through the Emit functions,
 * and TimeCycles is the shared loop for those that time a repeated operation. The result of the
 * test becomes the exit code, with separate codes for bad usage and for an unknown test.
 */
#include "program.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "proc_stats.h"

namespace bench {
namespace {

constexpr unsigned kWatchdogSeconds = 180;

bool ParseOption(const char* text, Options& options) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr) return false;
  const std::string key(text, equals);
  // Text options are matched first, because their values would fail the number check below.
  for (auto [name, field] : {std::pair{"rfc2217", &options.rfc2217}, {"rfc2217_far", &options.rfc2217Far},
                             {"tcp", &options.tcp}, {"tcp_far", &options.tcpFar}}) {
    if (key != name) continue;
    *field = equals + 1;
    return true;
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(equals + 1, &end, 10);
  // Rejects an empty value, trailing characters as in "12x", and anything above 2^40. That limit
  // also catches "-1", which strtoull wraps to a huge number, and overflow, which it returns as
  // the maximum.
  if (end == equals + 1 || *end != '\0' || value > (1ull << 40)) return false;
  // Clamping before the cast keeps the value within int; larger requests are lowered silently.
  if (key == "count") options.count = static_cast<int>(std::min(value, 10'000'000ull));
  else if (key == "warmup") options.warmup = static_cast<int>(std::min(value, 1'000'000ull));
  else if (key == "bytes") options.bytes = value;
  else if (key == "seconds") options.seconds = static_cast<int>(std::min(value, 120ull));
  else if (key == "queue") options.queue = static_cast<int>(std::min(value, 1ull << 24));
  else if (key == "rxonly") options.rxOnly = value != 0;
  else if (key == "opens") options.opens = static_cast<int>(std::min(value, 1'000'000ull));
  else return false;
  return true;
}

}  // namespace

int RunProgram(int argc, char** argv, const TestTable& tests) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s <test> [count=N] [warmup=N] [bytes=N] [seconds=N] [queue=N] [rxonly=1] [opens=N] "
                 "[rfc2217=HOST:PORT] [rfc2217_far=PATH] [tcp=HOST:PORT] [tcp_far=PATH]\ntests:",
                 argv[0]);
    for (const auto& entry : tests) std::fprintf(stderr, " %s", entry.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  Options options;
  options.test = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (!ParseOption(argv[i], options)) return Fail(std::string("bad option ") + argv[i]);
  }
  const auto test = tests.find(options.test);
  // Returns before anything is printed to stdout, so the exit code alone tells the driver that the
  // test does not exist here.
  if (test == tests.end()) return kUnsupported;
  // The default action of SIGALRM ends the process: no run can hang.
  alarm(kWatchdogSeconds);
  const int result = test->second(options);
  // Read after the test, so the peak includes what the test itself used.
  EmitValue("rss_kb", static_cast<double>(PeakRssKb()));
  std::fflush(stdout);
  return result;
}

void EmitSamples(const std::vector<double>& samplesUs) {
  for (const double sample : samplesUs) std::printf("sample %.3f\n", sample);
}

void EmitValue(const std::string& name, double value) { std::printf("value %s %.6g\n", name.c_str(), value); }

void EmitCpuPerThousand(std::int64_t cpuNs, std::size_t operations) {
  // Nanoseconds / 1e6 gives ms and operations / 1000 gives thousands, which reduces to / 1e3:
  // 6,000,000 ns over 3000 operations prints 2.
  if (cpuNs >= 0 && operations > 0) EmitValue("cpu_ms_per_k", static_cast<double>(cpuNs) / 1e3 / static_cast<double>(operations));
}

void EmitCpuPerMiB(std::int64_t cpuNs, std::uint64_t bytes) {
  if (cpuNs >= 0 && bytes > 0) EmitValue("cpu_ms_per_mib", static_cast<double>(cpuNs) / 1e6 / (static_cast<double>(bytes) / (1 << 20)));
}

int TimeCycles(const Options& options, const std::function<bool(std::string& error)>& cycle) {
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(options.count));
  const Deadline limit(90);
  std::string error;
  std::int64_t cpuStart = ProcessCpuNs();
  // Reaching the time limit is not a failure: the samples gathered so far are still printed, and
  // if there are none the CPU figure is left out.
  for (int i = 0; i < options.warmup + options.count && !limit.Passed(); ++i) {
    // Drops the CPU time of the warm-up cycles; with no warm-up this simply reads the clock again
    // at the first cycle.
    if (i == options.warmup) cpuStart = ProcessCpuNs();
    const std::int64_t start = NowNs();
    const bool ok = cycle(error);
    const std::int64_t end = NowNs();
    if (!ok) return Fail(error);
    if (i >= options.warmup) samples.push_back(NsToUs(end - start));
  }
  const std::int64_t cpuNs = ProcessCpuNs() - cpuStart;
  EmitSamples(samples);
  EmitCpuPerThousand(cpuNs, samples.size());
  return 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace bench
