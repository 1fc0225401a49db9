// The floor: what a bare program gets from the kernel with poll() and read()
// on a pseudo-terminal, with nothing between the descriptor and the handler;
// for the network rows, the same on a raw TCP connection to the server.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "floor/termios2_config.h"
#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/idle_meter.h"
#include "harness/net_ends.h"
#include "harness/program.h"
#include "harness/pty_pair.h"
#include "harness/stats.h"

namespace {

using namespace bench;

// The longest a loop waits before it looks again at its end condition and its deadline, even if no
// byte arrives.
constexpr int kPollSliceMs = 100;

// Echoes what `fd` gives (a pty's slave, a socket: read and write serve
// both) while `farFd` times the round trips.
int EchoRoundTrips(int fd, int farFd, const Options& options) {
  // The far end has to run alongside this loop, since each byte it times comes back only when the
  // loop below echoes it.
  RoundTripFarEnd farEnd;
  farEnd.Start(farFd, options.warmup, options.count);
  // The deadline ends the loop if the far end stalls; the samples are reported either way.
  const Deadline limit(90);
  std::uint8_t buffer[256];
  while (!farEnd.Done() && !limit.Passed()) {
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error, such as an interrupting signal, both lead back to the loop's
    // conditions.
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A short write counts as a failure too, because the far end would wait for the missing bytes.
    // A read that gives nothing is passed over.
    if (n > 0 && write(fd, buffer, static_cast<std::size_t>(n)) != n) return Fail("echo write failed");
  }
  return ReportSamples(farEnd);
}

// Reads from `fd` what `farFd` streams.
int ReceiveStream(int fd, int farFd, const Options& options) {
  // The checker decides when the stream is complete, as one read may return any part of it.
  StreamChecker checker(options.bytes);
  constexpr std::size_t kBuffer = 64 * 1024;
  auto buffer = std::make_unique<std::uint8_t[]>(kBuffer);
  StreamFarEnd farEnd;
  farEnd.Start(farFd, options.bytes);
  const Deadline limit(90);
  while (!checker.Complete() && !limit.Passed()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n = read(fd, buffer.get(), kBuffer);
    if (n > 0) checker.Take(buffer.get(), static_cast<std::size_t>(n));
  }
  // Stamped before the report is made, so that the reporting is not part of the measured time.
  const Stamp end = StampNow();
  return ReportStream(farEnd, end, checker, options.bytes);
}

int RxLatency(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return EchoRoundTrips(pty.slave(), pty.master(), options);
}

int Throughput(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return ReceiveStream(pty.slave(), pty.master(), options);
}

// The network rows: the same through ser2net's raw TCP connection.
template <typename Run>
int OverTcp(const Options& options, Run run) {
  std::string error;
  // The connection is tried only once the far device is open. Either failure leaves socket at -1,
  // so `error` is reported and `run` is skipped; the descriptors that did open are closed below.
  const int far = OpenFarDevice(options.tcpFar, error);
  const int socket = far < 0 ? -1 : ConnectTcp(options.tcp, error);
  const int result = socket < 0 ? Fail(error) : run(socket, far, options);
  if (socket >= 0) close(socket);
  if (far >= 0) close(far);
  return result;
}

int NetRoundTrip(const Options& options) { return OverTcp(options, EchoRoundTrips); }
int NetThroughput(const Options& options) { return OverTcp(options, ReceiveStream); }

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::string error;
  for (auto& pty : ptys) {
    if (!pty.Open(error)) return Fail(error);
  }
  // One eventfd stops all three readers. None of them reads it, so after a single write it stays
  // readable for each.
  const int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) return Fail("eventfd failed");
  std::vector<std::thread> readers;
  for (auto& pty : ptys) {
    readers.emplace_back([&pty, stop] {
      std::uint8_t buffer[256];
      // The bound keeps a descriptor that stays ready without input from spinning its thread
      // forever.
      for (int wakes = 0; wakes < 1'000'000; ++wakes) {
        // No timeout, so the reader adds no wake-ups of its own to the figure. After an
        // interrupted poll both revents are still 0 and the loop goes round again.
        std::array<pollfd, 2> p{{{pty.slave(), POLLIN, 0}, {stop, POLLIN, 0}}};
        if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) return;
        if (p[1].revents != 0) return;
        if (p[0].revents & POLLIN) (void)!read(pty.slave(), buffer, sizeof buffer);
      }
    });
  }
  // The measurement ends before the stop is written, so the wake-ups of shutting down are not
  // counted.
  const IdleFigures idle = MeasureIdle(options.seconds);
  const std::uint64_t one = 1;
  (void)!write(stop, &one, sizeof one);
  // The readers use `ptys` and `stop`, so they must be joined before either goes.
  for (auto& reader : readers) reader.join();
  close(stop);
  return ReportIdle(idle);
}

// The pair stays open across the cycles, so each cycle opens the same existing slave path.
int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return TimeCycles(options, [&pty](std::string& failure) {
    // O_NOCTTY keeps the terminal from becoming the controlling one, and O_NONBLOCK keeps the open
    // from waiting for a carrier.
    const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      failure = std::string("open: ") + std::strerror(errno);
      return false;
    }
    // The result is an error number, 0 for success. It is kept so that the descriptor is closed on
    // both outcomes before the message is made.
    const int err = ConfigureRaw8N1(fd, 115200);
    close(fd);
    if (err != 0) failure = std::string("TCSETS2: ") + std::strerror(err);
    return err == 0;
  });
}

}  // namespace

// Each name is the test part of a result key, so "rx_latency" here is what the report looks up as
// "rx_latency@one" and "rx_latency@any".
int main(int argc, char** argv) {
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            // The floor of ours with its handler on the event thread.
                            {"rx_one_hop", RxLatency},
                            {"throughput", Throughput},
                            {"idle", Idle},
                            {"open_cycle", OpenCycle},
                            {"net_round_trip", NetRoundTrip},
                            {"net_throughput", NetThroughput}});
}
