#include "comm/tty/interruptible_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace comm::detail {
namespace {

// A blocking read of an idle pipe stands in for TIOCMIWAIT: only a signal
// gets the thread out of it.
class BlockedReader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(BlockedReader, StopInterruptsTheBlockedCall) {
  InterruptibleThread thread;
  std::atomic<int> interrupted{0};
  std::atomic<bool> entered{false};
  thread.Start([&] {
    char c;
    while (!thread.StopRequested()) {
      entered = true;
      if (read(fds_[0], &c, 1) < 0 && errno == EINTR) ++interrupted;
    }
  });
  while (!entered) std::this_thread::yield();
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  EXPECT_GE(interrupted.load(), 1);
}

TEST_F(BlockedReader, SignalLostBeforeTheCallIsRepeated) {
  InterruptibleThread thread;
  std::atomic<bool> blocked{false};
  thread.Start([&] {
    // Enter the blocking call only after the stop was asked for, so the first
    // signal is likely spent before the call begins.
    while (!thread.StopRequested()) std::this_thread::yield();
    char c;
    blocked = true;
    (void)read(fds_[0], &c, 1);
  });
  thread.Stop();
  EXPECT_TRUE(blocked);
}

TEST(InterruptibleThread, PollingBodyWakesOnStopAndStopIsIdempotent) {
  InterruptibleThread thread;
  std::atomic<int> ticks{0};
  thread.Start([&] {
    while (!thread.WaitForStop(std::chrono::hours(1))) ++ticks;
  });
  thread.Stop();
  thread.Stop();
  EXPECT_EQ(ticks.load(), 0);
  InterruptibleThread neverStarted;
  neverStarted.Stop();
}

}  // namespace
}  // namespace comm::detail
