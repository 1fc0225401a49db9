// The data test: the pattern sent through a port to itself (a loopback plug)
// or between two ports, both ways at once, checked byte by byte as it comes
// in, then short messages timed out and back.
//
// The ports are given closed, with their line settings. The test opens them
// with its own OnRxChar, OnError and OnBreak handlers running on the event
// thread (SyncMethod smNone), so no UI queue is needed and any thread may
// call it; it closes them at the end and puts handlers and SyncMethod back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "stream_checker.h"

namespace porttest {

// Unsupported: the port lacks what the test needs (control lines on a pty).
enum class StopReason { Finished, Cancelled, PortLost, TimeLimit, Unsupported };
const char* StopReasonName(StopReason reason);

struct LineErrorCounts {
  std::uint64_t framing = 0;
  std::uint64_t parity = 0;
  std::uint64_t overrun = 0;
  std::uint64_t breaks = 0;
  bool None() const { return framing + parity + overrun + breaks == 0; }
};

struct DirectionResult {
  std::string from;
  std::string to;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  StreamFaults faults;
  LineErrorCounts lineErrors;  // seen at the receiving port
  double bytesPerSecond = 0;   // the bulk transfer, first byte sent to last received
};

struct RoundTrip {
  std::size_t messages = 0;
  double medianMs = 0;
  double p99Ms = 0;
};

struct DataTestOptions {
  std::uint64_t seed = 0;
  // Bytes per direction; 0 sends for `duration` instead.
  std::uint64_t size = 64 * 1024;
  std::chrono::milliseconds duration{0};
  // The whole test's bound; 0 picks one from the line's rate.
  std::chrono::milliseconds timeLimit{0};
  std::size_t roundTrips = 32;
  std::size_t messageSize = 16;
};

struct DataProgress {
  std::uint64_t sent = 0;      // over all directions
  std::uint64_t received = 0;
  std::uint64_t total = 0;     // 0 while sending for a time
};

struct DataTestResult {
  std::uint64_t seed = 0;
  std::vector<DirectionResult> directions;
  double lineBytesPerSecond = 0;
  double rateRatio = 0;  // the slowest direction against the line
  RoundTrip roundTrip;
  StopReason stop = StopReason::Finished;
  std::string stopDetail;  // the port and the system's words for a lost port
  bool Passed() const;
};

using DataProgressFn = std::function<void(const DataProgress&)>;

// `peer` null: a loopback test of `port`. An open that fails raises EComPort
// before anything is sent; a port that fails later ends the test as lost.
DataTestResult RunDataTest(serial::TCustomComPort& port, serial::TCustomComPort* peer,
                           const DataTestOptions& options, const std::atomic<bool>& cancel,
                           const DataProgressFn& progress = {});

}  // namespace porttest
