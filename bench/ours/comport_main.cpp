// Ours: the port component with its default smThreadSync delivery (rx_one_hop:
// smNone, the handler on the event thread). The main
// thread plays the user-interface thread by serving the toolkit's UI queue;
// every handler runs there, and OnRxChar reads with ReadText.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm.h"
#include "comm/virtual_ports.h"
#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/idle_meter.h"
#include "harness/port_lines.h"
#include "harness/program.h"
#include "harness/pty_pair.h"
#include "layer/line_edge_far_end.h"
#include "ours/settings_save.h"
#include "serial/com_error.h"
#include "serial/com_port.h"
#include "toolkit/ui_queue.h"

namespace {

using namespace bench;
using serial::TComPort;

constexpr auto kServeLimit = std::chrono::seconds(90);

toolkit::UiQueue& Ui() { return toolkit::MainUiQueue(); }

// Serves the UI queue on this thread until `done` holds, at most 90 s.
bool ServeUntil(const std::function<bool()>& done) {
  return Ui().ServeUntil(done, toolkit::UiQueue::Clock::now() + kServeLimit);
}

// Runs `body`, turning a port exception into a failed run.
template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (const serial::EComPort& error) {
    return Fail(std::string("EComPort: ") + error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

// The port `portName` echoes from its handler while `farFd` times the
// round trips.
int EchoRoundTripsWith(serial::TSyncMethod sync, const std::string& portName, int farFd, const Options& options) {
  return Guarded([&] {
    TComPort port(nullptr);
    port.SetPort(portName);
    port.SetSyncMethod(sync);
    if (options.rxOnly) port.SetEvents({serial::evRxChar});
    port.OnRxChar = [&port](toolkit::TComponent*, std::int32_t count) {
      std::string text;
      port.ReadText(text, count);
      port.WriteText(text);
    };
    port.OpenPort();
    RoundTripFarEnd farEnd;
    farEnd.Start(farFd, options.warmup, options.count, [] { Ui().Wake(); });
    ServeUntil([&farEnd] { return farEnd.Done(); });
    port.ClosePort();
    return ReportSamples(farEnd);
  });
}

int EchoRoundTrips(const std::string& portName, int farFd, const Options& options) {
  return EchoRoundTripsWith(serial::smThreadSync, portName, farFd, options);
}

// The port `portName` reads in its handler what `farFd` streams.
int ReceiveStream(const std::string& portName, int farFd, const Options& options) {
  return Guarded([&] {
    StreamChecker checker(options.bytes);
    Stamp end;
    TComPort port(nullptr);
    port.SetPort(portName);
    if (options.queue > 0) port.Buffer().SetInputSize(options.queue);
    if (options.rxOnly) port.SetEvents({serial::evRxChar});
    port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
      std::string text;
      port.ReadText(text, count);
      checker.Take(text.data(), text.size());
      if (checker.Complete() && end.ns == 0) end = StampNow();
    };
    port.OpenPort();
    StreamFarEnd farEnd;
    farEnd.Start(farFd, options.bytes);
    ServeUntil([&checker] { return checker.Complete(); });
    if (end.ns == 0) end = StampNow();
    port.ClosePort();
    return ReportStream(farEnd, end, checker, options.bytes);
  });
}

int RxLatency(const Options& options) { return OnPty(options, EchoRoundTrips); }
// One hop: the handler echoes on the event thread (smNone), as the peers
// deliver on the thread that polled.
int RxLatencyOneHop(const Options& options) {
  return OnPty(options, [](const std::string& portName, int farFd, const Options& o) {
    return EchoRoundTripsWith(serial::smNone, portName, farFd, o);
  });
}
int Throughput(const Options& options) { return OnPty(options, ReceiveStream); }

int NetRoundTrip(const Options& options) { return OverRfc2217(options, EchoRoundTrips); }
int NetThroughput(const Options& options) { return OverRfc2217(options, ReceiveStream); }

int LineEdge(const Options& options) {
  const std::string near = "BENCH_NEAR", far = "BENCH_FAR";
  if (!comm::virt::CreatePair(near, far)) return Fail("cannot create the virtual pair");
  const int answer = eventfd(0, EFD_CLOEXEC);
  if (answer < 0) return Fail("eventfd failed");
  const int result = Guarded([&] {
    TComPort port(nullptr);
    port.SetPort(near);
    port.OnDSRChange = [answer](toolkit::TComponent*, bool) { AnswerLineEdge(answer); };
    port.OpenPort();
    LineEdgeFarEnd farEnd(answer);
    farEnd.Start(far, options.warmup, options.count, [] { Ui().Wake(); });
    ServeUntil([&farEnd] { return farEnd.Done(); });
    port.ClosePort();
    return ReportSamples(farEnd);
  });
  close(answer);
  return result;
}

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::string error;
  for (auto& pty : ptys) {
    if (!pty.Open(error)) return Fail(error);
  }
  return Guarded([&] {
    std::vector<std::unique_ptr<TComPort>> ports;
    for (auto& pty : ptys) {
      auto port = std::make_unique<TComPort>(nullptr);
      port->SetPort(pty.slavePath());
      port->OnRxChar = [raw = port.get()](toolkit::TComponent*, std::int32_t count) {
        std::string text;
        raw->ReadText(text, count);
      };
      port->OpenPort();
      ports.push_back(std::move(port));
    }
    IdleFigures idle;
    std::atomic<bool> measured{false};
    std::thread meter([&] {
      idle = MeasureIdle(options.seconds);
      measured.store(true);
      Ui().Wake();
    });
    ServeUntil([&measured] { return measured.load(); });
    meter.join();
    for (auto& port : ports) port->ClosePort();
    return ReportIdle(idle);
  });
}

int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return Guarded([&] {
    TComPort port(nullptr);
    port.SetPort(pty.slavePath());
    port.SetBaudRate(serial::br115200);
    return TimeCycles(options, [&port](std::string&) {
      port.OpenPort();
      port.ClosePort();
      return true;
    });
  });
}

// The round trip in a process that opened and closed a port `options.opens`
// times before: whatever closed ports leave behind shows against rx_latency
// in a fresh process.
int RxLatencyAfterOpens(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  const int cycled = Guarded([&] {
    TComPort port(nullptr);
    port.SetPort(pty.slavePath());
    for (int i = 0; i < options.opens; ++i) {
      port.OpenPort();
      port.ClosePort();
    }
    return 0;
  });
  return cycled != 0 ? cycled : RxLatency(options);
}

}  // namespace

int main(int argc, char** argv) {
  // This thread is the user-interface thread.
  toolkit::MainUiQueue().BindToCurrentThread();
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            {"throughput", Throughput},
                            {"line_edge", LineEdge},
                            {"idle", Idle},
                            {"rx_one_hop", RxLatencyOneHop},
                            {"open_cycle", OpenCycle},
                            {"settings_save", SettingsSave},
                            {"rx_after_opens", RxLatencyAfterOpens},
                            {"net_round_trip", NetRoundTrip},
                            {"net_throughput", NetThroughput}});
}
