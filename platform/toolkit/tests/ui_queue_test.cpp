#include "toolkit/ui_queue.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/tests/captured_exceptions.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

UiQueue::Clock::time_point Deadline() { return UiQueue::Clock::now() + 10s; }

TEST(UiQueueTest, NothingRunsUntilServedAndServePendingTakesOnlyWhatWasThere) {
  UiQueue queue;
  int wakes = 0;
  queue.SetWakeHook([&] { ++wakes; });
  std::vector<int> ran;
  queue.Post([&] {
    ran.push_back(1);
    queue.Post([&] { ran.push_back(3); });
  });
  queue.Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(wakes, 2);

  EXPECT_EQ(queue.ServePending(), 2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.ServePending(), 1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// A worker that waits for its call waits on its own event, as a port's
// event thread does; what the call raises is shown, not returned.
TEST(UiQueueTest, ACallFromAWorkerRunsOnTheUiThreadAndWhatItRaisesIsShown) {
  UiQueue queue;
  testing::CapturedExceptions<> display;
  std::thread::id ranOn;
  std::atomic<bool> back{false};
  std::thread worker([&] {
    // Held by the call too, so that it outlives the signal that frees the worker.
    auto ran = std::make_shared<std::promise<void>>();
    queue.Post([&ranOn, ran] {
      ranOn = std::this_thread::get_id();
      ran->set_value();
      throw std::runtime_error("shown, not returned");
    });
    ran->get_future().wait();
    back = true;
    queue.Wake();
  });
  EXPECT_TRUE(queue.ServeUntil([&] { return back.load(); }, Deadline()));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(display.texts, std::vector<std::string>{"shown, not returned"});
}

// Calls and wake-ups that come just as the UI thread goes to sleep: a worker
// posts the next call only once the last one ran, and the UI thread, asleep
// between them, must wake for each (a lost wake-up ends the test at the deadline).
// An eventfd for a watch; readable once written, until read.
class Signal {
 public:
  Signal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Signal() { close(fd_); }
  int fd() const { return fd_; }
  void Raise() { eventfd_write(fd_, 1); }
  void Take() {
    eventfd_t count;
    eventfd_read(fd_, &count);
  }

 private:
  const int fd_;
};

// ServeUntil sleeps in poll(), with a descriptor watched or none: the same
// race between its last look and its sleep.
class UiQueueSleepTest : public ::testing::TestWithParam<bool> {};

TEST_P(UiQueueSleepTest, NoCallOrWakeIsSleptThrough) {
  UiQueue queue;
  Signal never;
  if (GetParam()) queue.Watch(never.fd(), [] {});
  constexpr int kRounds = 20000;
  std::atomic<int> ran{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      queue.Post([&] { ran.fetch_add(1); });
      while (ran.load() <= i) std::this_thread::yield();
    }
    done = true;
    queue.Wake();
  });
  EXPECT_TRUE(queue.ServeUntil([&] { return done.load(); }, Deadline()));
  worker.join();
  EXPECT_EQ(ran.load(), kRounds);
}

INSTANTIATE_TEST_SUITE_P(Waits, UiQueueSleepTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "WithAWatch" : "WithNoWatch"; });

TEST(UiQueueTest, AWatchRunsWhileServedUnlessPausedAndNoMoreOnceEnded) {
  UiQueue queue;
  Signal signal;
  int ran = 0;
  queue.Watch(signal.fd(), [&] {
    ++ran;
    signal.Take();
  });
  signal.Raise();
  EXPECT_TRUE(queue.ServeUntil([&] { return ran == 1; }, Deadline()));

  queue.PauseWatch(signal.fd(), true);
  signal.Raise();
  EXPECT_FALSE(queue.ServeUntil([&] { return ran > 1; }, UiQueue::Clock::now() + 50ms));
  queue.PauseWatch(signal.fd(), false);
  EXPECT_TRUE(queue.ServeUntil([&] { return ran == 2; }, Deadline()));

  queue.Unwatch(signal.fd());
  signal.Raise();
  EXPECT_FALSE(queue.ServeUntil([&] { return ran > 2; }, UiQueue::Clock::now() + 50ms));
}

// An event loop that serves the queue watches through its hook: started for
// each running watch, stopped while paused and at the end.
TEST(UiQueueTest, AnEventLoopWatchesThroughItsHook) {
  UiQueue queue;
  queue.SetWakeHook([] {});
  std::vector<std::string> calls;
  queue.SetWatchHook([&](int fd, std::function<void()>) -> UiQueue::StopWatching {
    calls.push_back("start " + std::to_string(fd));
    return [&calls, fd] { calls.push_back("stop " + std::to_string(fd)); };
  });
  queue.Watch(7, [] {});
  queue.PauseWatch(7, true);
  queue.PauseWatch(7, false);
  queue.Unwatch(7);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 7", "stop 7", "start 7", "stop 7"}));
}

TEST(UiQueueTest, ServeUntilGivesUpAtItsDeadline) {
  UiQueue queue;
  EXPECT_FALSE(queue.ServeUntil([] { return false; }, UiQueue::Clock::now() + 1ms));
}

}  // namespace
}  // namespace toolkit
