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
  WorkerJob job;
  job.run = [this] {
    try {
      Execute();
    } catch (...) {
      fatalException_ = std::current_exception();
    }
  };
  // This object may be gone once `stage` moves on: only shared state here.
  job.ended = [ui = &ui_, stage = stage_] {
    stage->store(kExecuted);
    ui->Wake();
    stage->store(kDone);
    stage->notify_all();
  };
  ticket_ = RunOnWorkerThread(std::move(job));
}

void TThread::WaitFor() {
  if (!started_) return;
  // Told to stop before a worker took it up (a port opened and closed at
  // once): run it here, sparing the two thread switches of a hand-off.
  WorkerJob job;
  if (Terminated() && TakeBackJob(ticket_, job)) {
    job.run();
    job.ended();
    return;
  }
  if (ui_.IsUiThread()) {
    ui_.ServeUntil([stage = stage_.get()] { return stage->load() >= kExecuted; });
  }
  // Until the job has let go of the queue too.
  for (int seen = stage_->load(); seen != kDone; seen = stage_->load()) stage_->wait(seen);
}

}  // namespace toolkit
