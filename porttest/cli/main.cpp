// veltor-porttest: the data test and the wiring test from a shell, for labs
// and CI rigs. Thin: options in, the tests' own reports out.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "options.h"
#include "pattern.h"
#include "report.h"
#include "serial/com_port.h"

namespace {

using porttest::cli::Options;

constexpr int kPass = 0;
constexpr int kFault = 1;
constexpr int kUsageOrOpen = 2;
// 128 plus SIGINT's number, 2, as shells report it; a test cancelled by SIGTERM returns it too.
constexpr int kInterrupted = 130;

// Set by the signal handlers and read by the running test. A handler may only touch an atomic that
// is lock-free, hence the check below.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void Configure(serial::TCustomComPort& port, const std::string& name, const porttest::cli::LineOptions& line) {
  port.SetPort(name);
  // Stays custom unless the loop finds a named rate of exactly this value; the number itself is
  // set in either case.
  serial::TBaudRate rate = serial::brCustom;
  for (int r = serial::br110; r <= serial::br256000; ++r)
    if (serial::BaudRateValue(static_cast<serial::TBaudRate>(r)) == line.baud) rate = static_cast<serial::TBaudRate>(r);
  port.SetBaudRate(rate);
  port.SetCustomBaudRate(line.baud);
  // Counts from five, so 5 becomes 0 and 8 becomes 3; the cast relies on the enum having that
  // order.
  port.SetDataBits(static_cast<serial::TDataBits>(line.dataBits - 5));
  // Stop bits come in tenths: 10, 15 and 20 stand for 1, 1.5 and 2.
  port.SetStopBits(line.stopBits == 10 ? serial::sbOneStopBit
                   : line.stopBits == 15 ? serial::sbOne5StopBits
                                         : serial::sbTwoStopBits);
  // The letter's position is the enum value: 'n' gives 0, 'e' gives 2, 's' gives 4. The string
  // must keep the order of TParityBits, and the letter must be one of these, or strchr finds
  // nothing to subtract from.
  const char parities[] = "noems";
  port.Parity().SetBits(static_cast<serial::TParityBits>(std::strchr(parities, line.parity) - parities));
  port.FlowControl().SetFlowControl(line.flow == "hardware"   ? serial::fcHardware
                                    : line.flow == "software" ? serial::fcSoftware
                                                              : serial::fcNone);
}

// Prefers the system's text for the errno to the exception's own, then lets two known error codes
// replace or wrap it. With a peer both names are shown, as the message does not tell which port
// failed.
std::string OpenFailure(const serial::EComPort& e, const Options& o) {
  std::string why = e.SystemErrno() != 0 ? std::strerror(e.SystemErrno()) : e.what();
  if (e.SystemError() == static_cast<std::int32_t>(comm::ERROR_FILE_NOT_FOUND)) why = "no such port";
  if (e.SystemError() == static_cast<std::int32_t>(comm::ERROR_ACCESS_DENIED))
    why = "held by another program, or no permission (" + why + ")";
  std::string which = o.port;
  if (!o.peer.empty()) which += " or " + o.peer;
  return "cannot open " + which + ": " + why;
}

// The carriage return makes each call overwrite the line before it; Run ends that line once the
// test is over. A total of zero has no percentage to show.
void ShowProgress(const porttest::DataProgress& p) {
  if (p.total > 0)
    std::fprintf(stderr, "\r%llu / %llu bytes received (%3.0f%%)", static_cast<unsigned long long>(p.received),
                 static_cast<unsigned long long>(p.total), 100.0 * static_cast<double>(p.received) / p.total);
  else
    std::fprintf(stderr, "\r%llu bytes received", static_cast<unsigned long long>(p.received));
}

// Reports go to standard output, progress and errors to standard error, so that a script can read
// the report alone. Without a peer the tests get a null pointer for the second port.
int Run(const Options& o) {
  serial::TComPort port(nullptr);
  std::unique_ptr<serial::TComPort> peer;
  Configure(port, o.port, o.line);
  if (!o.peer.empty()) {
    peer = std::make_unique<serial::TComPort>(nullptr);
    Configure(*peer, o.peer, o.line);
  }
  const bool terminal = isatty(STDERR_FILENO) == 1;
  try {
    if (o.test == Options::Test::Wiring) {
      if (terminal && !o.json) std::fprintf(stderr, "Testing the wiring...\n");
      const auto r = porttest::RunWiringTest(port, peer.get(), interrupted);
      std::cout << (o.json ? porttest::WiringReportJson(r, o.port, o.peer)
                           : porttest::WiringReportText(r, o.port, o.peer));
      // Asked before Passed(), so that an interrupted test counts neither as a pass nor as a
      // fault. Its report has been printed by then.
      if (r.stop == porttest::StopReason::Cancelled) return kInterrupted;
      return r.Passed() ? kPass : kFault;
    }
    porttest::DataTestOptions data = o.data;
    // Decided by the flag and not by the value, so that any seed the user gives, 0 included, is
    // kept.
    if (!o.seedGiven) data.seed = porttest::FreshSeed();
    porttest::DataProgressFn progress;
    if (terminal) progress = ShowProgress;
    const auto r = porttest::RunDataTest(port, peer.get(), data, interrupted, progress);
    if (terminal) std::fprintf(stderr, "\n");
    std::cout << (o.json ? porttest::DataReportJson(r) : porttest::DataReportText(r));
    if (r.stop == porttest::StopReason::Cancelled) return kInterrupted;
    return r.Passed() ? kPass : kFault;
  } catch (const serial::EComPort& e) {
    std::cerr << "veltor-porttest: " << OpenFailure(e, o) << "\n";
    return kUsageOrOpen;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = porttest::cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << "veltor-porttest: " << e.what() << "\nTry 'veltor-porttest --help'.\n";
    return kUsageOrOpen;
  }
  if (options.help) {
    std::cout << porttest::cli::kUsage;
    return kPass;
  }
  if (options.version) {
    std::cout << "veltor-porttest " << SERIALTESTER_VERSION << "\n";
    return kPass;
  }
  // The handlers only set the flag; the test stops when it sees it. They are installed after the
  // options are read, so until then a signal has its usual effect.
  std::signal(SIGINT, [](int) { interrupted = true; });
  std::signal(SIGTERM, [](int) { interrupted = true; });
  return Run(options);
}
