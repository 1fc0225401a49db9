#include "toolkit/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(UiQueueTest, SendRunsOnTheUiThreadAndCarriesItsExceptionBack) {
  UiQueue queue;
  std::thread::id ranOn;
  std::atomic<int> stage{0};
  std::string caught;
  std::thread worker([&] {
    queue.Send([&] { ranOn = std::this_thread::get_id(); });
    stage = 1;
    try {
      queue.Send([] { throw std::runtime_error("from the UI thread"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    stage = 2;
    queue.Wake();
  });
  EXPECT_TRUE(queue.ServeUntil([&] { return stage == 2; }, Deadline()));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(caught, "from the UI thread");
}

TEST(UiQueueTest, HandOverReleasesTheWorkerAsSoonAsTheCallIsTaken) {
  UiQueue queue;
  DisplayCapture display;
  std::atomic<bool> released{false};
  bool sawRelease = false;
  std::thread worker([&] {
    queue.HandOver([&] {
      // The worker must already be free while this call runs.
      sawRelease = queue.ServeUntil([&] { return released.load(); }, Deadline());
      throw std::runtime_error("shown, not returned");
    });
    released = true;
    queue.Wake();
  });
  EXPECT_TRUE(queue.ServeUntil([&] { return released.load(); }, Deadline()));
  worker.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(display.messages(), std::vector<std::string>{"shown, not returned"});
}

TEST(UiQueueTest, SendHoldsTheWorkerUntilItsCallHasRunEvenBesideAHandOver) {
  UiQueue queue;
  DisplayCapture display;
  std::atomic<bool> senderBack{false};
  std::atomic<bool> handerBack{false};
  bool senderHeldWhileRunning = false;
  std::thread sender([&] {
    queue.Send([&] {
      // Serving the other worker's hand-over wakes waiters; this one must
      // stay held until its own call is over.
      queue.ServeUntil([&] { return handerBack.load(); }, Deadline());
      senderHeldWhileRunning = !senderBack.load();
    });
    senderBack = true;
    queue.Wake();
  });
  std::thread hander([&] {
    queue.HandOver([] {});
    handerBack = true;
    queue.Wake();
  });
  EXPECT_TRUE(queue.ServeUntil([&] { return senderBack.load(); }, Deadline()));
  sender.join();
  hander.join();
  EXPECT_TRUE(senderHeldWhileRunning);
}

TEST(UiQueueTest, CallsFromTheUiThreadItselfRunAtOnce) {
  UiQueue queue;
  int ran = 0;
  queue.Send([&] { ++ran; });
  queue.HandOver([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(queue.PendingCount(), 0u);
}

TEST(UiQueueTest, ServeUntilGivesUpAtItsDeadline) {
  UiQueue queue;
  EXPECT_FALSE(queue.ServeUntil([] { return false; }, UiQueue::Clock::now() + 1ms));
}

}  // namespace
}  // namespace toolkit
