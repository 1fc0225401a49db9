#include "toolkit/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace toolkit {
namespace {

// Hands `calls` calls to the UI thread, waiting for each to have run there
// (as a port's event thread waits for its deliveries), then ends.
class HandingWorker : public TThread {
 public:
  HandingWorker(UiQueue& ui, int calls, std::vector<std::thread::id>* ranOn)
      : TThread(true, ui), calls_(calls), ranOn_(ranOn) {}
  ~HandingWorker() override { WaitFor(); }

 protected:
  void Execute() override {
    for (int i = 0; i < calls_; ++i) {
      // Held by the call too, so that it outlives the signal that frees this thread.
      auto ran = std::make_shared<std::promise<void>>();
      Ui().Post([this, ran] {
        ranOn_->push_back(std::this_thread::get_id());
        ran->set_value();
      });
      ran->get_future().wait();
    }
    throw std::runtime_error("ended");
  }

 private:
  int calls_;
  std::vector<std::thread::id>* ranOn_;
};

TEST(ThreadTest, WaitForOnTheUiThreadServesTheWorkersCalls) {
  UiQueue ui;
  std::vector<std::thread::id> ranOn;
  HandingWorker worker(ui, 3, &ranOn);
  EXPECT_FALSE(worker.Finished());
  worker.Start();
  // Without serving, the worker's first call would wait for ever.
  worker.WaitFor();
  EXPECT_TRUE(worker.Finished());
  EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  ASSERT_TRUE(worker.FatalException());
}

TEST(ThreadTest, ASuspendedThreadThatNeverStartedIsDestroyedQuietly) {
  UiQueue ui;
  std::vector<std::thread::id> ranOn;
  { HandingWorker worker(ui, 1, &ranOn); }
  EXPECT_TRUE(ranOn.empty());
}

// Records the OS thread its Execute ran on.
class Recorder : public TThread {
 public:
  explicit Recorder(UiQueue& ui) : TThread(true, ui) {}
  ~Recorder() override { WaitFor(); }
  std::thread::id ranOn;
  int runs = 0;

 protected:
  void Execute() override {
    ranOn = std::this_thread::get_id();
    ++runs;
  }
};

TEST(ThreadTest, ThreadsStartedOneAfterAnotherReuseParkedWorkers) {
  UiQueue ui;
  std::set<std::thread::id> workers;
  for (int i = 0; i < 20; ++i) {
    Recorder thread(ui);
    thread.Start();
    thread.WaitFor();
    ASSERT_EQ(thread.runs, 1);
    workers.insert(thread.ranOn);
  }
  // A worker is free again before its waiter learns that the job ended.
  EXPECT_EQ(workers.size(), 1u);
}

TEST(ThreadTest, AThreadStoppedAtOnceStillRunsItsExecuteOnce) {
  UiQueue ui;
  for (int i = 0; i < 50; ++i) {
    Recorder thread(ui);
    thread.Start();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    ASSERT_EQ(thread.runs, 1);
  }
}

}  // namespace
}  // namespace toolkit
