// A worker thread that can hand calls to the UI thread: Synchronize blocks
// until the call has run there (its exception comes back), HandOver only until
// the UI thread has taken it. Waiting for the worker on the UI thread keeps
// serving those calls, so neither thread waits for the other for ever.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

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
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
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
  void Synchronize(std::function<void()> Method) { ui_.Send(std::move(Method)); }
  void HandOver(std::function<void()> Method) { ui_.HandOver(std::move(Method)); }
  UiQueue& Ui() const { return ui_; }

 private:
  void Run();

  UiQueue& ui_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  TThreadPriority priority_ = tpNormal;
  std::exception_ptr fatalException_;
};

}  // namespace toolkit
