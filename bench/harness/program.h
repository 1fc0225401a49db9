// The frame of every bench program: one test per run, chosen on the command
// line, results on stdout as lines the driver collects:
//   sample <microseconds>      one timing sample
//   value <name> <number>      one figure (every run ends with rss_kb)
// The CPU time of the side under test (user + system, its threads only, over
// the measured part) is one of the figures: cpu_ms_per_k per 1,000
// operations, cpu_ms_per_mib per MiB of a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Options {
  std::string test;
  int count = 3000;
  int warmup = 300;
  std::uint64_t bytes = 64ull << 20;
  int seconds = 10;
  // Receive queue size for the sides that have one of their own; 0 keeps their default.
  int queue = 0;
  // Ours watches the receive event only (a diagnostic: by default it watches all ten).
  bool rxOnly = false;
  // Opens and closes of a port before the round trip of rx_after_opens.
  int opens = 10000;
  // The network rows' server (the driver starts it): ser2net's RFC 2217 and
  // raw TCP connections as HOST:PORT, and the far end of each one's device.
  std::string rfc2217, rfc2217Far, tcp, tcpFar;
};

// A test returns the process exit code.
using TestFunction = std::function<int(const Options&)>;
using TestTable = std::map<std::string, TestFunction>;

// Exit code of a program asked for a test it does not have.
inline constexpr int kUnsupported = 3;

// Parses "<test> [count=N] [warmup=N] [bytes=N] [seconds=N] [queue=N] [rxonly=1] [opens=N]
// [rfc2217=HOST:PORT] [rfc2217_far=PATH] [tcp=HOST:PORT] [tcp_far=PATH]",
// arms a watchdog
// so that the process ends by itself, runs the test and prints rss_kb.
int RunProgram(int argc, char** argv, const TestTable& tests);

void EmitSamples(const std::vector<double>& samplesUs);

// Times `cycle` options.warmup + options.count times (at most 90 s) and prints
// the samples after the warm-up. A cycle that fails sets `error` and returns
// false, which ends the run as a failure.
int TimeCycles(const Options& options, const std::function<bool(std::string& error)>& cycle);
void EmitValue(const std::string& name, double value);
void EmitCpuPerThousand(std::int64_t cpuNs, std::size_t operations);
void EmitCpuPerMiB(std::int64_t cpuNs, std::uint64_t bytes);
// Prints `message` to stderr and returns a failure exit code.
int Fail(const std::string& message);

}  // namespace bench
