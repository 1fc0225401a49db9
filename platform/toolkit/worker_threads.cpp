/*
 * Queues jobs under one mutex for detached threads, which loop: take the oldest job, run it, count
 * themselves free, report the end, then sleep or exit. The `free` count decides between waking a
 * thread and creating one, so it changes only under that mutex.
 */
#include "worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace toolkit {
namespace {

constexpr std::size_t kMaxParked = 4;

struct Workers {
  std::mutex mutex;
  std::condition_variable jobArrived;
  std::deque<std::pair<std::uint64_t, WorkerJob>> jobs;
  std::uint64_t lastTicket = 0;
  std::size_t free = 0;  // workers parked, or about to park, or starting
};

// Never destroyed: parked workers may still wait on it while the process
// ends.
Workers& TheWorkers() {
  static Workers* workers = new Workers;
  return *workers;
}

void WorkerLoop() {
  Workers& w = TheWorkers();
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.jobArrived.wait(lock, [&w] { return !w.jobs.empty(); });
    --w.free;
    WorkerJob job = std::move(w.jobs.front().second);
    w.jobs.pop_front();
    lock.unlock();
    job.run();
    job.run = nullptr;  // what it holds ends on this thread
    lock.lock();
    // With four others already free, this thread stays uncounted and exits after reporting.
    const bool parks = w.free < kMaxParked;
    if (parks) ++w.free;
    lock.unlock();
    job.ended();
    job.ended = nullptr;
    if (!parks) return;
    lock.lock();
  }
}

}  // namespace

std::uint64_t RunOnWorkerThread(WorkerJob job) {
  Workers& w = TheWorkers();
  bool needsThread;
  std::uint64_t ticket;
  {
    std::lock_guard lock(w.mutex);
    ticket = ++w.lastTicket;
    w.jobs.emplace_back(ticket, std::move(job));
    // Compared with the whole queue, since a free worker may already be due to take an earlier
    // job: 2 jobs against 1 free need another thread.
    needsThread = w.jobs.size() > w.free;
    if (needsThread) ++w.free;
  }
  if (needsThread) {
    std::thread(WorkerLoop).detach();
  } else {
    w.jobArrived.notify_one();
  }
  return ticket;
}

bool TakeBackJob(std::uint64_t ticket, WorkerJob& job) {
  Workers& w = TheWorkers();
  std::lock_guard lock(w.mutex);
  auto queued = std::find_if(w.jobs.begin(), w.jobs.end(), [ticket](const auto& j) { return j.first == ticket; });
  if (queued == w.jobs.end()) return false;
  job = std::move(queued->second);
  // `free` stays as it is: a worker woken for this job finds the queue empty and waits on.
  w.jobs.erase(queued);
  return true;
}

}  // namespace toolkit
