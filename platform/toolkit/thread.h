// A worker thread that hands calls to the UI thread through its queue (Ui()).
// Waiting for the worker on the UI thread keeps serving those calls, so a
// worker that waits for one of them and the UI thread never wait for each
// other for ever.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

#include "ui_queue.h"

namespace toolkit {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
 public:
  explicit TThread(bool CreateSuspended, UiQueue& Ui = MainUiQueue());
  // A derived class must stop its Execute and WaitFor in its own destructor:
  // by the time this one runs, the derived object is gone.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended; does nothing once started.
  void Start();
  bool Started() const { return started_; }
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return stage_->load() >= kExecuted; }
  // Waits until Execute has returned; on the UI thread it serves the UI queue
  // meanwhile. Does nothing for a thread never started.
  void WaitFor();

  // Kept for the thread's owner; this platform runs every worker alike.
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority APriority) { priority_ = APriority; }

  // The exception that ended Execute, if any (read after WaitFor).
  std::exception_ptr FatalException() const { return fatalException_; }

 protected:
  virtual void Execute() = 0;
  UiQueue& Ui() const { return ui_; }

 private:
  UiQueue& ui_;
  bool started_ = false;
  std::uint64_t ticket_ = 0;  // of the job on the worker threads
  std::atomic<bool> terminated_{false};
  // Shared with the running job, which signals through it after Execute has
  // returned, when this object may already be gone: first that Execute
  // returned (then it wakes the UI queue), then that it no longer touches the
  // queue, which its waiter may destroy from then on.
  static constexpr int kRunning = 0, kExecuted = 1, kDone = 2;
  std::shared_ptr<std::atomic<int>> stage_ = std::make_shared<std::atomic<int>>(kRunning);
  TThreadPriority priority_ = tpNormal;
  std::exception_ptr fatalException_;
};

}  // namespace toolkit
