// Peer: a C serial library's event wait and non-blocking read, used as its
// documentation shows.
#include <libserialport.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/idle_meter.h"
#include "harness/program.h"
#include "harness/pty_pair.h"

namespace {

using namespace bench;

// Bounds each wait, so that the loops look at their end condition and time limit again after about
// 100 ms even when no input comes.
constexpr unsigned kWaitSliceMs = 100;

// An open port, closed and freed at the end of its scope.
class Port {
 public:
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  // Open can fail at any step, so each part is released only if it was made. The event set goes
  // first, then an opened port is closed, and the port structure is freed last because sp_close
  // still uses it.
  ~Port() {
    if (events_ != nullptr) sp_free_event_set(events_);
    if (port_ != nullptr) {
      if (open_) sp_close(port_);
      sp_free_port(port_);
    }
  }

  // Looks the port up, opens and configures it, and prepares a receive wait.
  bool Open(const std::string& path, std::string& error) {
    if (sp_get_port_by_name(path.c_str(), &port_) != SP_OK) return Failed("sp_get_port_by_name", error);
    if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) return Failed("sp_open", error);
    // Set right after sp_open, so that when a later step fails the destructor still closes the
    // port.
    open_ = true;
    if (!Configure(error)) return false;
    if (sp_new_event_set(&events_) != SP_OK || sp_add_port_events(events_, port_, SP_EVENT_RX_READY) != SP_OK) {
      return Failed("event set", error);
    }
    return true;
  }

  bool Configure(std::string& error) {
    if (sp_set_baudrate(port_, 115200) != SP_OK || sp_set_bits(port_, 8) != SP_OK ||
        sp_set_parity(port_, SP_PARITY_NONE) != SP_OK || sp_set_stopbits(port_, 1) != SP_OK ||
        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK) {
      return Failed("configure", error);
    }
    return true;
  }

  sp_port* get() const { return port_; }
  // Waits for input; 0 waits without limit.
  void Wait(unsigned timeoutMs) const { sp_wait(events_, timeoutMs); }

 private:
  bool Failed(const char* what, std::string& error) {
    // The library allocates the message, so it is copied into the error string before it is freed.
    char* message = sp_last_error_message();
    error = std::string(what) + ": " + (message != nullptr ? message : "failed");
    sp_free_error_message(message);
    return false;
  }

  sp_port* port_ = nullptr;
  sp_event_set* events_ = nullptr;
  bool open_ = false;
};

// Echoes on this thread while the far end sends and times. The port is declared after the pty, so
// it is destroyed, and with that closed, before the pty is.
int RxLatency(const Options& options) {
  PtyPair pty;
  Port port;
  std::string error;
  if (!pty.Open(error) || !port.Open(pty.slavePath(), error)) return Fail(error);
  RoundTripFarEnd farEnd;
  farEnd.Start(pty.master(), options.warmup, options.count);
  const Deadline limit(90);
  std::uint8_t buffer[256];
  while (!farEnd.Done() && !limit.Passed()) {
    port.Wait(kWaitSliceMs);
    // Wait does not tell whether input came or the slice ran out. A result of 0 covers the second
    // case, and a negative one is an error; neither sends anything back.
    const int n = sp_nonblocking_read(port.get(), buffer, sizeof buffer);
    if (n > 0 && sp_nonblocking_write(port.get(), buffer, static_cast<std::size_t>(n)) != n) {
      return Fail("echo write failed");
    }
  }
  return ReportSamples(farEnd);
}

int Throughput(const Options& options) {
  PtyPair pty;
  Port port;
  std::string error;
  if (!pty.Open(error) || !port.Open(pty.slavePath(), error)) return Fail(error);
  StreamChecker checker(options.bytes);
  constexpr std::size_t kBuffer = 64 * 1024;
  auto buffer = std::make_unique<std::uint8_t[]>(kBuffer);
  StreamFarEnd farEnd;
  farEnd.Start(pty.master(), options.bytes);
  const Deadline limit(90);
  while (!checker.Complete() && !limit.Passed()) {
    port.Wait(kWaitSliceMs);
    const int n = sp_nonblocking_read(port.get(), buffer.get(), kBuffer);
    // A negative result cast to size_t would become a huge length, so only a positive count is
    // passed on.
    if (n > 0) checker.Take(buffer.get(), static_cast<std::size_t>(n));
  }
  // Stamped as soon as the loop ends, so that reporting and closing the port are left out of the
  // time.
  const Stamp end = StampNow();
  return ReportStream(farEnd, end, checker, options.bytes);
}

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::array<Port, kPorts> ports;
  std::string error;
  for (int i = 0; i < kPorts; ++i) {
    if (!ptys[i].Open(error) || !ports[i].Open(ptys[i].slavePath(), error)) return Fail(error);
  }
  // Each reader waits without limit; a byte from the far end releases it.
  std::vector<std::thread> readers;
  // Wait(0) blocks with no time slice, so the readers have no periodic wakeups of their own while
  // MeasureIdle runs.
  for (auto& port : ports) readers.emplace_back([&port] { port.Wait(0); });
  const IdleFigures idle = MeasureIdle(options.seconds);
  const std::uint8_t release = 0;
  // A byte written to the master makes the slave readable and ends that port's wait; without it
  // the joins below would block.
  for (auto& pty : ptys) (void)!write(pty.master(), &release, 1);
  for (auto& reader : readers) reader.join();
  return ReportIdle(idle);
}

// The port lookup and the configuration object are made once, outside the cycles; each cycle only
// opens, configures and closes.
int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  sp_port* port = nullptr;
  if (sp_get_port_by_name(pty.slavePath().c_str(), &port) != SP_OK) return Fail("sp_get_port_by_name failed");
  // The whole configuration prepared once and applied in one call: the
  // library's cheapest way.
  sp_port_config* config = nullptr;
  if (sp_new_config(&config) != SP_OK) return Fail("sp_new_config failed");
  sp_set_config_baudrate(config, 115200);
  sp_set_config_bits(config, 8);
  sp_set_config_parity(config, SP_PARITY_NONE);
  sp_set_config_stopbits(config, 1);
  sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE);
  const int result = TimeCycles(options, [port, config](std::string& failure) {
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
      failure = "sp_open failed";
      return false;
    }
    // The result is kept rather than returned at once, so that the port is closed even when the
    // configuration was refused.
    const bool configured = sp_set_config(port, config) == SP_OK;
    sp_close(port);
    if (!configured) failure = "sp_set_config failed";
    return configured;
  });
  // Freed only after TimeCycles has returned, since the lambda uses both pointers.
  sp_free_config(config);
  sp_free_port(port);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            {"throughput", Throughput},
                            {"idle", Idle},
                            {"open_cycle", OpenCycle}});
}
