/*
 * Times toggles of a line on one end of a virtual pair, on a thread that Start launches. For each
 * toggle Run waits in AwaitAnswer for the eventfd counter that AnswerLineEdge raises on the other
 * side. The samples, CPU time and error are written before the done flag is set, so they are read
 * after Done or Join.
 */
#include "layer/line_edge_far_end.h"

#include <poll.h>
#include <unistd.h>

#include <cstdint>

#include "comm/comm.h"
#include "harness/clock.h"

namespace bench {

void AnswerLineEdge(int answerFd) {
  const std::uint64_t one = 1;
  (void)!write(answerFd, &one, sizeof one);
}

void LineEdgeFarEnd::Start(const std::string& portName, int warmup, int count, std::function<void()> onDone) {
  onDone_ = std::move(onDone);
  samplesUs_.reserve(static_cast<std::size_t>(count));
  thread_ = std::thread([this, portName, warmup, count] { Run(portName, warmup, count); });
}

void LineEdgeFarEnd::Join() {
  if (thread_.joinable()) thread_.join();
}

// Reading an eventfd resets its counter, so several answers raised before this read count as one.
bool LineEdgeFarEnd::AwaitAnswer(int timeoutMs) {
  pollfd p{answerFd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint64_t answers = 0;
  return read(answerFd_, &answers, sizeof answers) == sizeof answers;
}

void LineEdgeFarEnd::Run(const std::string& portName, int warmup, int count) {
  const comm::HANDLE device = comm::CreateFile(portName);
  if (device == comm::INVALID_HANDLE_VALUE) {
    error_ = "cannot open the far end " + portName;
  } else {
    // Start from DTR low: one answer comes if it was high.
    comm::EscapeCommFunction(device, comm::CLRDTR);
    // Takes up that answer so that it cannot end the first toggle's wait; a line that was already
    // low costs the 200 ms.
    AwaitAnswer(200);
    const Deadline limit(60);
    std::int64_t cpuStart = OthersCpuNs();
    for (int i = 0; i < warmup + count; ++i) {
      if (i == warmup) cpuStart = OthersCpuNs();
      if (limit.Passed()) {
        error_ = "line edges took longer than 60 s";
        break;
      }
      const std::int64_t start = NowNs();
      comm::EscapeCommFunction(device, i % 2 == 0 ? comm::SETDTR : comm::CLRDTR);
      if (!AwaitAnswer(2000)) {
        error_ = "no DSR change reached the handler within 2 s";
        break;
      }
      const std::int64_t end = NowNs();
      if (i >= warmup) samplesUs_.push_back(NsToUs(end - start));
    }
    sideCpuNs_ = OthersCpuNs() - cpuStart;
    comm::CloseHandle(device);
  }
  // Set after a failure too, so that a caller polling Done stops; the release pairs with the
  // acquire there.
  done_.store(true, std::memory_order_release);
  if (onDone_) onDone_();
}

}  // namespace bench
