// The floor: what a bare program gets from the kernel with poll() and read()
// on a pseudo-terminal, with nothing between the descriptor and the handler.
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
#include "harness/program.h"
#include "harness/pty_pair.h"
#include "harness/stats.h"

namespace {

using namespace bench;

constexpr int kPollSliceMs = 100;

int RxLatency(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  RoundTripFarEnd farEnd;
  farEnd.Start(pty.master(), options.warmup, options.count);
  const Deadline limit(90);
  std::uint8_t buffer[256];
  while (!farEnd.Done() && !limit.Passed()) {
    pollfd p{pty.slave(), POLLIN, 0};
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n = read(pty.slave(), buffer, sizeof buffer);
    if (n > 0 && write(pty.slave(), buffer, static_cast<std::size_t>(n)) != n) return Fail("echo write failed");
  }
  return ReportSamples(farEnd);
}

int Throughput(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  StreamChecker checker(options.bytes);
  constexpr std::size_t kBuffer = 64 * 1024;
  auto buffer = std::make_unique<std::uint8_t[]>(kBuffer);
  StreamFarEnd farEnd;
  farEnd.Start(pty.master(), options.bytes);
  const Deadline limit(90);
  while (!checker.Complete() && !limit.Passed()) {
    pollfd p{pty.slave(), POLLIN, 0};
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n = read(pty.slave(), buffer.get(), kBuffer);
    if (n > 0) checker.Take(buffer.get(), static_cast<std::size_t>(n));
  }
  const std::int64_t end = NowNs();
  return ReportStream(farEnd, end, checker, options.bytes);
}

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::string error;
  for (auto& pty : ptys) {
    if (!pty.Open(error)) return Fail(error);
  }
  const int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) return Fail("eventfd failed");
  std::vector<std::thread> readers;
  for (auto& pty : ptys) {
    readers.emplace_back([&pty, stop] {
      std::uint8_t buffer[256];
      for (int wakes = 0; wakes < 1'000'000; ++wakes) {
        std::array<pollfd, 2> p{{{pty.slave(), POLLIN, 0}, {stop, POLLIN, 0}}};
        if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) return;
        if (p[1].revents != 0) return;
        if (p[0].revents & POLLIN) (void)!read(pty.slave(), buffer, sizeof buffer);
      }
    });
  }
  const double wakeups = MeasureIdleWakeupsPerSecond(options.seconds);
  const std::uint64_t one = 1;
  (void)!write(stop, &one, sizeof one);
  for (auto& reader : readers) reader.join();
  close(stop);
  return ReportIdle(wakeups);
}

int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return TimeCycles(options, [&pty](std::string& failure) {
    const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      failure = std::string("open: ") + std::strerror(errno);
      return false;
    }
    const int err = ConfigureRaw8N1(fd, 115200);
    close(fd);
    if (err != 0) failure = std::string("TCSETS2: ") + std::strerror(err);
    return err == 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            {"throughput", Throughput},
                            {"idle", Idle},
                            {"open_cycle", OpenCycle}});
}
