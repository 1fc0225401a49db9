/*
 * Drives the master end of a line from a separate thread, either timing one-byte echoes or pushing
 * a patterned stream. A caller starts a far end, lets the side under test run, and joins before
 * reading results: the error text and figures are plain members the thread writes without a lock.
 * A failure therefore ends the loop and is kept as text for the report functions. StreamChecker
 * compares received bytes with the same pattern by offset, and ReportStream combines both ends
 * into the printed figures.
 */
#include "far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "clock.h"
#include "program.h"

namespace bench {
namespace {

constexpr int kEchoTimeoutMs = 2000;
constexpr double kRunLimitSeconds = 60;

// Waits for the echo of `sent`; false with `error` on time-out or a wrong byte.
bool AwaitEcho(int fd, std::uint8_t sent, std::string& error) {
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, kEchoTimeoutMs);
  if (ready <= 0) {
    error = ready == 0 ? "no echo within 2 s" : std::string("poll: ") + std::strerror(errno);
    return false;
  }
  std::uint8_t back[64];
  // Asking for up to 64 bytes lets a surplus echo show up as a count other than 1 instead of
  // staying queued for the next trip.
  const ssize_t n = read(fd, back, sizeof back);
  if (n != 1 || back[0] != sent) {
    error = n < 0 ? std::string("read: ") + std::strerror(errno)
                  : "echo was " + std::to_string(n) + " bytes, not the one sent";
    return false;
  }
  return true;
}

}  // namespace

void RoundTripFarEnd::Start(int masterFd, int warmup, int count, std::function<void()> onDone) {
  onDone_ = std::move(onDone);
  samplesUs_.reserve(static_cast<std::size_t>(count));
  thread_ = std::thread([this, masterFd, warmup, count] { Run(masterFd, warmup, count); });
}

void RoundTripFarEnd::Join() {
  if (thread_.joinable()) thread_.join();
}

void RoundTripFarEnd::Run(int masterFd, int warmup, int count) {
  const Deadline limit(kRunLimitSeconds);
  // Read on this thread because the default reader subtracts the CPU time of whichever thread
  // calls it.
  std::int64_t cpuStart = sideCpu_();
  for (int i = 0; i < warmup + count; ++i) {
    if (limit.Passed()) {
      error_ = "round trips took longer than 60 s";
      break;
    }
    // Restarting here leaves the warm-up out; with warmup 3 and count 5, trips 3 to 7 are
    // measured.
    if (i == warmup) cpuStart = sideCpu_();
    // Consecutive trips send different letters, so a late echo of the previous byte is not
    // accepted as the current one.
    const auto byte = static_cast<std::uint8_t>('A' + i % 26);
    const std::int64_t start = NowNs();
    if (write(masterFd, &byte, 1) != 1) {
      error_ = std::string("write: ") + std::strerror(errno);
      break;
    }
    if (!AwaitEcho(masterFd, byte, error_)) break;
    const std::int64_t end = NowNs();
    if (i >= warmup) samplesUs_.push_back(NsToUs(end - start));
  }
  const std::int64_t cpuEnd = sideCpu_();
  // A negative reading at either end leaves sideCpuNs_ at -1, and the CPU figure is then not
  // printed.
  if (cpuStart >= 0 && cpuEnd >= cpuStart) sideCpuNs_ = cpuEnd - cpuStart;
  // Errors break out of the loop instead of returning, so a waiting side gets this flag and the
  // callback on failure too.
  done_.store(true, std::memory_order_release);
  if (onDone_) onDone_();
}

void StreamFarEnd::Start(int masterFd, std::uint64_t total) {
  // Taken before the thread exists, so the thread never touches start_ and the caller can read it
  // without joining.
  start_ = StampNow();
  thread_ = std::thread([this, masterFd, total] { Run(masterFd, total); });
}

void StreamFarEnd::Join() {
  if (thread_.joinable()) thread_.join();
}

void StreamFarEnd::Run(int masterFd, std::uint64_t total) {
  Send(masterFd, total);
  // A thread's CPU clock starts at 0: this is all the far end took.
  ownCpuNs_ = ThreadCpuNs();
}

void StreamFarEnd::Send(int masterFd, std::uint64_t total) {
  constexpr std::size_t kChunk = 64 * 1024;
  auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
  const Pattern pattern;
  const Deadline limit(kRunLimitSeconds);
  // Non-blocking, so that a reader that stops cannot hang the run.
  fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
  std::uint64_t sent = 0;
  while (sent < total) {
    if (limit.Passed()) {
      error_ = "sending took longer than 60 s";
      return;
    }
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - sent));
    pattern.Fill(buffer.get(), chunk, sent);
    std::size_t done = 0;
    while (done < chunk) {
      pollfd p{masterFd, POLLOUT, 0};
      if (poll(&p, 1, limit.RemainingMs()) <= 0) {
        error_ = "the reader stopped taking bytes";
        return;
      }
      const ssize_t n = write(masterFd, buffer.get() + done, chunk - done);
      // A full buffer or a signal leaves `done` unchanged and the loop polls again; a partial
      // write resumes at the first unsent byte.
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        error_ = std::string("write: ") + std::strerror(errno);
        return;
      }
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    sent += chunk;
  }
}

void StreamChecker::Take(const void* data, std::size_t count) {
  if (count == 0) return;
  // The length test comes first, so a block running past the expected end marks the stream as
  // broken without being compared.
  if (received_ + count > expected_ || !pattern_.Matches(static_cast<const std::uint8_t*>(data), count, received_)) {
    intact_ = false;
  }
  received_ += count;
}

int ReportStream(StreamFarEnd& farEnd, const Stamp& end, const StreamChecker& checker, std::uint64_t bytes,
                 std::int64_t sideCpuNs) {
  farEnd.Join();
  if (!farEnd.error().empty()) return Fail(farEnd.error());
  const double seconds = static_cast<double>(end.ns - farEnd.start().ns) / 1e9;
  EmitValue("mib_per_s", static_cast<double>(bytes) / (1 << 20) / seconds);
  EmitValue("intact", checker.Intact() ? 1 : 0);
  // The join above must come first, as the far end's CPU time is stored when its thread finishes.
  if (sideCpuNs < 0) sideCpuNs = end.cpuNs - farEnd.start().cpuNs - farEnd.ownCpuNs();
  EmitCpuPerMiB(sideCpuNs, bytes);
  return 0;
}

}  // namespace bench
