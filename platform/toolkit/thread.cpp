#include "thread.h"

#include "worker_threads.h"

namespace toolkit {

TThread::TThread(bool CreateSuspended, UiQueue& Ui) : ui_(Ui) {
  if (!CreateSuspended) Start();
}

TThread::~TThread() {
  Terminate();
  WaitFor();
}

// Runs on a reused worker thread: creating an OS thread per start would cost
// more than most of what a port's open does.
void TThread::Start() {
  if (started_) return;
  started_ = true;
  ticket_ = RunOnWorkerThread([this, ui = &ui_, finished = finished_] {
    try {
      Execute();
    } catch (...) {
      fatalException_ = std::current_exception();
    }
    // From here on this object may be gone: its waiter sees `finished`.
    finished->store(true);
    finished->notify_all();
    ui->Wake();
  });
}

void TThread::WaitFor() {
  if (!started_) return;
  // Told to stop before a worker took it up (a port opened and closed at
  // once): run it here, sparing the two thread switches of a hand-off.
  std::function<void()> job;
  if (Terminated() && TakeBackJob(ticket_, job)) {
    job();
    return;
  }
  if (ui_.IsUiThread()) {
    ui_.ServeUntil([finished = finished_.get()] { return finished->load(); });
  } else {
    finished_->wait(false);
  }
}

}  // namespace toolkit
