#include "toolkit/serve_ui_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "toolkit/ui_queue.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point Deadline() { return std::chrono::steady_clock::now() + 10s; }

// An event loop's watch that never fires: these tests watch no descriptor.
UiQueue::StopWatching NoWatch(int, std::function<void()>) {
  return [] {};
}

// An event loop as a GUI toolkit has one: functions posted from any thread
// run later on the thread that runs the loop.
class FakeEventLoop {
 public:
  void Post(std::function<void()> f) {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(f));
    }
    wake_.notify_all();
  }
  // Runs posted functions until `done` holds; false at the deadline.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = Deadline();
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (posted_.empty()) {
        if (!wake_.wait_until(lock, deadline, [&] { return !posted_.empty(); })) return done();
        continue;
      }
      auto f = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      f();
      lock.lock();
    }
    return true;
  }
  std::size_t PostedCount() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
};

TEST(ServeUiQueueTest, AnEventLoopRunsCallsFromBeforeAndAfterItWasHookedOnTheMainThreadWakingOncePerBatch) {
  bool early = false;
  std::thread([&] { MainUiQueue().Post([&] { early = true; }); }).join();

  FakeEventLoop loop;
  const EventLoopServing serving =
      ServeUiQueueFromEventLoop([&](std::function<void()> serve) { loop.Post(std::move(serve)); }, NoWatch);
  EXPECT_FALSE(early);
  ASSERT_EQ(loop.PostedCount(), 1u);
  EXPECT_TRUE(loop.RunUntil([&] { return early; }));

  // Calls that arrive before the loop comes round are served by one wake-up.
  int burst = 0;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) MainUiQueue().Post([&] { ++burst; });
  }).join();
  EXPECT_EQ(loop.PostedCount(), 1u);
  EXPECT_TRUE(loop.RunUntil([&] { return burst == 3; }));

  // A worker waiting for its call to have run is released by the loop.
  std::thread::id ranOn;
  bool released = false;
  std::thread worker([&] {
    // Held by the call too, so that it outlives the signal that frees the worker.
    auto ran = std::make_shared<std::promise<void>>();
    MainUiQueue().Post([&ranOn, ran] {
      ranOn = std::this_thread::get_id();
      ran->set_value();
    });
    ran->get_future().wait();
    loop.Post([&] { released = true; });
  });
  EXPECT_TRUE(loop.RunUntil([&] { return released; }));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(ServeUiQueueTest, EndingItRunsWhatWaitsAndLeavesLaterCallsToWhoeverServesTheQueue) {
  FakeEventLoop loop;
  int posts = 0;
  std::optional<EventLoopServing> serving(ServeUiQueueFromEventLoop(
      [&](std::function<void()> serve) {
        ++posts;
        loop.Post(std::move(serve));
      },
      NoWatch));
  bool first = false;
  std::thread([&] { MainUiQueue().Post([&] { first = true; }); }).join();
  ASSERT_TRUE(loop.RunUntil([&] { return first; }));
  const int postsBefore = posts;

  bool waited = false;
  std::thread([&] { MainUiQueue().Post([&] { waited = true; }); }).join();
  EXPECT_EQ(posts, postsBefore + 1);
  // The loop does not come round again: the program is ending.
  serving.reset();
  EXPECT_TRUE(waited);
  // Should the loop still run the serve it posted last, that does no harm.
  bool drained = false;
  loop.Post([&] { drained = true; });
  ASSERT_TRUE(loop.RunUntil([&] { return drained; }));

  bool later = false;
  std::thread([&] { MainUiQueue().Post([&] { later = true; }); }).join();
  EXPECT_EQ(posts, postsBefore + 1) << "the loop's application object may be gone";
  EXPECT_FALSE(later);
  EXPECT_TRUE(ServeUiQueueUntil([&] { return later; }, Deadline()));
}

TEST(ServeUiQueueTest, APlainProgramRunsCallsUntilItsConditionHoldsOrTheDeadline) {
  bool handled = false;
  std::thread worker([&] { MainUiQueue().Post([&] { handled = true; }); });
  EXPECT_TRUE(ServeUiQueueUntil([&] { return handled; }, Deadline()));
  worker.join();

  EXPECT_FALSE(ServeUiQueueUntil([] { return false; }, std::chrono::steady_clock::now() + 1ms));
}

}  // namespace
}  // namespace toolkit
