// OS threads that run one job after another. Starting a job on a parked
// thread costs one wake-up, where creating a thread costs tens of
// microseconds: ports are opened and closed often.
#pragma once

#include <cstdint>
#include <functional>

namespace toolkit {

struct WorkerJob {
  std::function<void()> run;
  // Called once the worker is free again, so that whoever learns from it
  // that the job ended finds the worker ready for the next one.
  std::function<void()> ended;
};

// Runs `job` on a parked worker thread, or on a new one when none is free.
// A worker parks again after its job; beyond a few idle ones it ends.
// Parked workers sleep without a time-out. Returns the job's ticket.
std::uint64_t RunOnWorkerThread(WorkerJob job);

// Takes the job back if no worker has taken it up yet; the caller then runs
// it itself (or not at all).
bool TakeBackJob(std::uint64_t ticket, WorkerJob& job);

}  // namespace toolkit
