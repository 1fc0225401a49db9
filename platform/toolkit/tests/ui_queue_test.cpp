#include "toolkit/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "toolkit/exception_display.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

UiQueue::Clock::time_point Deadline() { return UiQueue::Clock::now() + 10s; }

// Captures what reaches the default exception display during one test.
class DisplayCapture {
 public:
  DisplayCapture() {
    previous_ = SetExceptionDisplay([this](std::exception_ptr e) {
      messages_.push_back(ExceptionMessage(e));
    });
  }
  ~DisplayCapture() { SetExceptionDisplay(previous_); }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  ExceptionDisplay previous_;
  std::vector<std::string> messages_;  // written on the UI thread only
};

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
  DisplayCapture display;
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
  EXPECT_EQ(display.messages(), std::vector<std::string>{"shown, not returned"});
}

// Calls and wake-ups that come just as the UI thread goes to sleep: a worker
// posts the next call only once the last one ran, and the UI thread, asleep
// between them, must wake for each (a lost wake-up ends the test at the deadline).
TEST(UiQueueTest, NoCallOrWakeIsSleptThrough) {
  UiQueue queue;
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

TEST(UiQueueTest, ServeUntilGivesUpAtItsDeadline) {
  UiQueue queue;
  EXPECT_FALSE(queue.ServeUntil([] { return false; }, UiQueue::Clock::now() + 1ms));
}

}  // namespace
}  // namespace toolkit
