/*
 * Finds out how ports are wired by trying it: with all outputs off, it raises one at a time and
 * notes which inputs turn on at each port. Run opens the ports, drives the outputs and lets
 * Settled poll Inputs before, during and after each change. Breaks arrive as events and are
 * counted in breaks_, which Inputs turns into a bit like the others. After a cancel or a port
 * error during the trial, the lines are still put back and the ports released; only a finished map
 * is matched against the common wirings.
 */
#include "wiring_test.h"

#include <chrono>
#include <memory>
#include <thread>

#include "comm/comm.h"
#include "port_session.h"

namespace porttest {
namespace {

using Clock = std::chrono::steady_clock;

// An output change takes effect within this, on any driver we know.
constexpr auto kMaxSettle = std::chrono::milliseconds(500);
// Inputs unchanged for this long count as settled. Each output is measured three times, so a pair
// with its six outputs takes at least 6 * 3 * 40 = 720 ms.
constexpr auto kStable = std::chrono::milliseconds(40);
constexpr auto kPoll = std::chrono::milliseconds(2);

// One run over one or two ports, the port under test at index 0 and its peer at 1. It keeps
// pointers to the ports and a reference to cancel, so all of them must outlive it.
class WiringRun {
 public:
  WiringRun(serial::TCustomComPort& port, serial::TCustomComPort* peer, const std::atomic<bool>& cancel)
      : cancel_(cancel) {
    ports_.push_back(&port);
    if (peer) ports_.push_back(peer);
  }
  WiringTestResult Run();

 private:
  // Inputs of each port, breaks counted since the start.
  std::vector<std::uint8_t> Inputs();
  std::vector<std::uint8_t> Settled();
  void Drive(serial::TCustomComPort& port, Output output, bool on);
  void PutBack();
  bool AllConnected() const {
    for (auto* port : ports_)
      if (!port->Connected()) return false;
    return true;
  }

  std::vector<serial::TCustomComPort*> ports_;
  const std::atomic<bool>& cancel_;
  // Atomic, so a break handler on another thread can count while Inputs reads. An array, because
  // atomics cannot be moved as a growing vector would need.
  std::unique_ptr<std::atomic<int>[]> breaks_;
};

std::vector<std::uint8_t> WiringRun::Inputs() {
  std::vector<std::uint8_t> inputs;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const serial::TModemSignals s = ports_[i]->QueryModemSignals();
    std::uint8_t bits = 0;
    if (s.Contains(serial::msDSR)) bits |= inDsr;
    if (s.Contains(serial::msCTS)) bits |= inCts;
    if (s.Contains(serial::msRLSD)) bits |= inDcd;
    if (s.Contains(serial::msRing)) bits |= inRing;
    // The other bits are levels at this moment, but a break stays noted until Run clears the
    // count, so a short one cannot slip between two polls.
    if (breaks_[i] > 0) bits |= inBreak;
    inputs.push_back(bits);
  }
  return inputs;
}

// The inputs once they have stopped changing.
std::vector<std::uint8_t> WiringRun::Settled() {
  // An input that keeps changing, such as RING, must not hold the test up: at the limit the last
  // reading is returned as it is.
  const auto end = Clock::now() + kMaxSettle;
  auto last = Inputs();
  auto since = Clock::now();
  while (Clock::now() < end && Clock::now() - since < kStable) {
    std::this_thread::sleep_for(kPoll);
    auto now = Inputs();
    if (now != last) {
      last = now;
      since = Clock::now();
    }
  }
  return last;
}

void WiringRun::Drive(serial::TCustomComPort& port, Output output, bool on) {
  switch (output) {
    case outDtr: port.SetDtrLine(on); break;
    case outRts: port.SetRtsLine(on); break;
    case outBreak:
      // The error code set here lets Run tell a driver that refuses breaks from a port that is
      // gone.
      if (!port.Device().EscapeCommFunction(port.Handle(), on ? comm::SETBREAK : comm::CLRBREAK))
        throw serial::EComPort(serial::ecEscapeFunction, static_cast<std::int32_t>(comm::GetLastError()));
      break;
  }
}

// The levels the port's settings give at opening.
void WiringRun::PutBack() {
  // Each port has its own try, so a lost one does not keep the other from getting its levels back.
  for (auto* port : ports_) {
    try {
      Drive(*port, outBreak, false);
      const auto& flow = port->FlowControl();
      if (flow.ControlDTR() != serial::dtrHandshake) port->SetDtrLine(flow.ControlDTR() == serial::dtrEnable);
      if (flow.ControlRTS() == serial::rtsEnable || flow.ControlRTS() == serial::rtsDisable)
        port->SetRtsLine(flow.ControlRTS() == serial::rtsEnable);
    } catch (...) {
      // A lost port has no lines to put back.
    }
  }
}

WiringTestResult WiringRun::Run() {
  WiringTestResult result;
  result.map.pair = ports_.size() == 2;
  // Must exist before the handlers below are set, since they count into it by port index.
  breaks_ = std::make_unique<std::atomic<int>[]>(ports_.size());
  std::vector<std::unique_ptr<PortSession>> sessions;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    sessions.push_back(std::make_unique<PortSession>(*ports_[i]));
    ports_[i]->OnBreak = [this, i](toolkit::TComponent*) { ++breaks_[i]; };
  }
  for (auto& s : sessions) s->Open();  // a failure here raises: nothing ran
  try {
    for (auto* port : ports_)
      for (Output output : kOutputs) Drive(*port, output, false);
    for (std::size_t from = 0; from < ports_.size(); ++from) {
      SideMap& side = from == 0 ? result.map.first : result.map.second;
      for (Output output : kOutputs) {
        // Looked at between outputs only, so a cancel can wait for three settling times, 1.5 s at
        // most. The break leaves the inner loop; for a peer still to come, the check is met again
        // at once.
        if (cancel_) {
          result.stop = StopReason::Cancelled;
          break;
        }
        // Cleared before the first reading, so a break from the previous output is not credited to
        // this one.
        for (std::size_t i = 0; i < ports_.size(); ++i) breaks_[i] = 0;
        const auto before = Settled();
        Drive(*ports_[from], output, true);
        auto raised = Settled();
        Drive(*ports_[from], output, false);
        // A break may be told only as it ends.
        const auto dropped = Settled();
        for (std::size_t i = 0; i < ports_.size(); ++i) {
          // Only inputs that were off before count: with CTS on before (2) and DSR, CTS and DCD on
          // after (7), 7 & ~2 leaves 5, DSR and DCD.
          const auto turnedOn = static_cast<std::uint8_t>((raised[i] & ~before[i]) | (dropped[i] & inBreak));
          (i == from ? side.own : side.peer)[output] = turnedOn;
        }
      }
    }
  } catch (const serial::EComPort& e) {
    // A refused line call on ports that are still connected means the driver lacks the function;
    // anything else is taken as a lost port.
    const bool lineCall = e.ErrorCode() == serial::ecEscapeFunction || e.ErrorCode() == serial::ecModemStatus;
    result.stop = lineCall && AllConnected() ? StopReason::Unsupported : StopReason::PortLost;
    result.stopDetail = e.what();
  }
  // Comes before the sessions are cleared, because the lines can only be set while the ports are
  // open.
  PutBack();
  sessions.clear();
  // Outputs not yet tried are zero in the map, just like unconnected ones, so a pair cancelled at
  // the start would otherwise be named "three wires only".
  if (result.stop == StopReason::Finished) result.matches = MatchWirings(result.map);
  return result;
}

}  // namespace

WiringTestResult RunWiringTest(serial::TCustomComPort& port, serial::TCustomComPort* peer,
                               const std::atomic<bool>& cancel) {
  return WiringRun(port, peer, cancel).Run();
}

}  // namespace porttest
