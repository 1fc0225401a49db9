// The device layer alone, used as the port component uses it but with no
// component and no hop to a user-interface thread: the event wait, the read
// and the handler all run on one thread. Set beside ours, it shows which part
// of our cost is the layer's and which the component's.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm.h"
#include "comm/comm_extensions.h"
#include "comm/virtual_ports.h"
#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/idle_meter.h"
#include "harness/port_lines.h"
#include "harness/program.h"
#include "harness/pty_pair.h"
#include "layer/line_edge_far_end.h"

namespace {

using namespace bench;
using namespace comm;

// The component's default queue sizes, so that the two compare.
constexpr DWORD kQueueSize = 1024;
constexpr DWORD kWaitSliceMs = 100;

std::string LastError(const char* what) { return std::string(what) + " failed, error " + std::to_string(GetLastError()); }

// An open device with an overlapped event wait, configured as the component
// configures it by default: 8N1, no flow control, reads return at once.
class LayerPort {
 public:
  LayerPort() = default;
  LayerPort(const LayerPort&) = delete;
  LayerPort& operator=(const LayerPort&) = delete;
  ~LayerPort() { Close(); }

  bool Open(const std::string& name, DWORD mask, std::string& error, DWORD inQueue = kQueueSize) {
    device_ = CreateFile(kDevicePrefix + name);
    if (device_ == INVALID_HANDLE_VALUE) return Failed("CreateFile", error);
    if (!Configure(inQueue, error)) return false;
    if (!SetCommMask(device_, mask)) return Failed("SetCommMask", error);
    waitDone_ = CreateEvent(true, false);
    ioDone_ = CreateEvent(true, false);
    return true;
  }

  bool Configure(DWORD inQueue, std::string& error) {
    if (!SetupComm(device_, inQueue, kQueueSize)) return Failed("SetupComm", error);
    DCB dcb;
    if (!GetCommState(device_, &dcb)) return Failed("GetCommState", error);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.Flags = DCB_fBinary;
    if (!SetCommState(device_, &dcb)) return Failed("SetCommState", error);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!SetCommTimeouts(device_, &timeouts)) return Failed("SetCommTimeouts", error);
    return true;
  }

  void Close() {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    if (waitDone_ != 0) CloseHandle(waitDone_);
    if (ioDone_ != 0) CloseHandle(ioDone_);
    device_ = INVALID_HANDLE_VALUE;
    waitDone_ = ioDone_ = 0;
  }

  // Waits up to `timeoutMs` (INFINITE allowed) for events; the mask, or 0 when
  // none came. A wait left pending goes on at the next call. With `stop`, a
  // set stop event ends the wait too.
  DWORD WaitEvents(DWORD timeoutMs, HANDLE stop = 0) {
    // As the component's event thread: the thread that waits moves the
    // device itself, with no service thread between.
    if (!attached_) attached_ = AttachCommPumper(device_);
    if (!waiting_) {
      ResetEvent(waitDone_);
      wait_ = OVERLAPPED{};
      wait_.hEvent = waitDone_;
      mask_ = 0;
      if (WaitCommEvent(device_, &mask_, &wait_)) return mask_;
      if (GetLastError() != ERROR_IO_PENDING) return 0;
      waiting_ = true;
    }
    const std::array<HANDLE, 2> handles{waitDone_, stop};
    if (WaitForMultipleObjects(stop != 0 ? 2 : 1, handles.data(), false, timeoutMs) != WAIT_OBJECT_0) return 0;
    waiting_ = false;
    DWORD transferred = 0;
    return GetOverlappedResult(device_, &wait_, &transferred, false) ? mask_ : 0;
  }

  // Reads what is queued, at most `max` bytes.
  DWORD ReadQueued(void* buffer, DWORD max) {
    DWORD errors = 0;
    COMSTAT status;
    if (!ClearCommError(device_, &errors, &status) || status.cbInQue == 0) return 0;
    return Transfer(false, buffer, std::min(status.cbInQue, max));
  }

  DWORD Write(const void* buffer, DWORD count) { return Transfer(true, const_cast<void*>(buffer), count); }

  HANDLE device() const { return device_; }

 private:
  DWORD Transfer(bool write, void* buffer, DWORD count) {
    ResetEvent(ioDone_);
    OVERLAPPED io{};
    io.hEvent = ioDone_;
    DWORD done = 0;
    const BOOL finished = write ? WriteFile(device_, buffer, count, &done, &io) : ReadFile(device_, buffer, count, &done, &io);
    if (!finished) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(device_, &io, &done, true)) return 0;
    }
    return done;
  }

  bool Failed(const char* what, std::string& error) {
    error = LastError(what);
    return false;
  }

  HANDLE device_ = INVALID_HANDLE_VALUE;
  HANDLE waitDone_ = 0;
  HANDLE ioDone_ = 0;
  OVERLAPPED wait_{};
  DWORD mask_ = 0;
  bool waiting_ = false;
  bool attached_ = false;
};

// The device `name` echoes what `farFd` sends and times.
int EchoRoundTrips(const std::string& name, int farFd, const Options& options) {
  LayerPort port;
  std::string error;
  if (!port.Open(name, EV_RXCHAR, error)) return Fail(error);
  RoundTripFarEnd farEnd;
  farEnd.Start(farFd, options.warmup, options.count);
  const Deadline limit(90);
  std::uint8_t buffer[kQueueSize];
  while (!farEnd.Done() && !limit.Passed()) {
    if ((port.WaitEvents(kWaitSliceMs) & EV_RXCHAR) == 0) continue;
    const DWORD n = port.ReadQueued(buffer, sizeof buffer);
    if (n > 0 && port.Write(buffer, n) != n) return Fail("echo write failed");
  }
  port.Close();
  return ReportSamples(farEnd);
}

// The device `name` reads what `farFd` streams.
int ReceiveStream(const std::string& name, int farFd, const Options& options) {
  const DWORD queueSize = options.queue > 0 ? static_cast<DWORD>(options.queue) : kQueueSize;
  LayerPort port;
  std::string error;
  if (!port.Open(name, EV_RXCHAR, error, queueSize)) return Fail(error);
  StreamChecker checker(options.bytes);
  // Room for what an event finds counted (the queue, and what the driver
  // holds beyond it), as the component's handler reads its count whole.
  constexpr DWORD kReadRoom = 64 * 1024;
  std::vector<std::uint8_t> buffer(kReadRoom);
  StreamFarEnd farEnd;
  farEnd.Start(farFd, options.bytes);
  const Deadline limit(90);
  while (!checker.Complete() && !limit.Passed()) {
    if ((port.WaitEvents(kWaitSliceMs) & EV_RXCHAR) == 0) continue;
    // As the component does: one read of what the event found queued.
    checker.Take(buffer.data(), port.ReadQueued(buffer.data(), kReadRoom));
  }
  const Stamp end = StampNow();
  port.Close();
  return ReportStream(farEnd, end, checker, options.bytes);
}

int RxLatency(const Options& options) { return OnPty(options, EchoRoundTrips); }
int Throughput(const Options& options) { return OnPty(options, ReceiveStream); }

int NetRoundTrip(const Options& options) { return OverRfc2217(options, EchoRoundTrips); }
int NetThroughput(const Options& options) { return OverRfc2217(options, ReceiveStream); }

int LineEdge(const Options& options) {
  const std::string near = "BENCH_NEAR", far = "BENCH_FAR";
  if (!virt::CreatePair(near, far)) return Fail("cannot create the virtual pair");
  const int answer = eventfd(0, EFD_CLOEXEC);
  if (answer < 0) return Fail("eventfd failed");
  LayerPort port;
  std::string error;
  if (!port.Open(near, EV_DSR, error)) return Fail(error);
  LineEdgeFarEnd farEnd(answer);
  farEnd.Start(far, options.warmup, options.count);
  const Deadline limit(90);
  while (!farEnd.Done() && !limit.Passed()) {
    if (port.WaitEvents(kWaitSliceMs) & EV_DSR) AnswerLineEdge(answer);
  }
  port.Close();
  const int result = ReportSamples(farEnd);
  close(answer);
  return result;
}

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::array<LayerPort, kPorts> ports;
  std::string error;
  for (int i = 0; i < kPorts; ++i) {
    if (!ptys[i].Open(error) || !ports[i].Open(ptys[i].slavePath(), EV_RXCHAR | EV_DSR | EV_CTS, error)) {
      return Fail(error);
    }
  }
  const HANDLE stop = CreateEvent(true, false);
  std::atomic<bool> stopping{false};
  std::vector<std::thread> waiters;
  for (auto& port : ports) {
    waiters.emplace_back([&port, &stopping, stop] {
      std::uint8_t buffer[kQueueSize];
      for (int wakes = 0; wakes < 1'000'000 && !stopping.load(); ++wakes) {
        if (port.WaitEvents(INFINITE, stop) & EV_RXCHAR) port.ReadQueued(buffer, sizeof buffer);
      }
    });
  }
  const IdleFigures idle = MeasureIdle(options.seconds);
  stopping.store(true);
  SetEvent(stop);
  for (auto& waiter : waiters) waiter.join();
  for (auto& port : ports) port.Close();
  CloseHandle(stop);
  return ReportIdle(idle);
}

bool OpenAndClose(const std::string& path, std::string& error) {
  LayerPort port;
  if (!port.Open(path, EV_RXCHAR, error)) return false;
  port.Close();
  return true;
}

int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return TimeCycles(options, [&pty](std::string& failure) { return OpenAndClose(pty.slavePath(), failure); });
}

// The round trip in a process that opened and closed a port `options.opens`
// times before: whatever closed ports leave behind shows against rx_latency
// in a fresh process.
int RxLatencyAfterOpens(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  for (int i = 0; i < options.opens; ++i) {
    if (!OpenAndClose(pty.slavePath(), error)) return Fail(error);
  }
  return RxLatency(options);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            {"throughput", Throughput},
                            {"line_edge", LineEdge},
                            {"idle", Idle},
                            {"open_cycle", OpenCycle},
                            {"rx_after_opens", RxLatencyAfterOpens},
                            {"net_round_trip", NetRoundTrip},
                            {"net_throughput", NetThroughput}});
}
