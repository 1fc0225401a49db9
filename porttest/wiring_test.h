// The wiring test: each output of the port (and of its peer, for a pair)
// raised and dropped in turn while every input of both is watched. Like the
// data test it is given closed ports, opens them with its own handlers on
// the event thread, and closes them at the end, outputs put back first.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "data_test.h"
#include "serial/com_port.h"
#include "wiring.h"

namespace porttest {

struct WiringTestResult {
  WiringMap map;
  std::vector<std::string> matches;
  StopReason stop = StopReason::Finished;
  // Why the test could not run or stopped: a port without control lines, a
  // lost port.
  std::string stopDetail;
  bool Passed() const { return stop == StopReason::Finished && !matches.empty(); }
};

WiringTestResult RunWiringTest(serial::TCustomComPort& port, serial::TCustomComPort* peer,
                               const std::atomic<bool>& cancel);

}  // namespace porttest
