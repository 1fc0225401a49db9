#include "worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace toolkit {
namespace {

constexpr std::size_t kMaxParked = 4;

struct Workers {
  std::mutex mutex;
  std::condition_variable jobArrived;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> jobs;
  std::uint64_t lastTicket = 0;
  std::size_t parked = 0;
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
    while (w.jobs.empty()) {
      if (w.parked >= kMaxParked) return;
      ++w.parked;
      w.jobArrived.wait(lock);
      --w.parked;
    }
    std::function<void()> job = std::move(w.jobs.front().second);
    w.jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds ends on this thread, before it parks
    lock.lock();
  }
}

}  // namespace

std::uint64_t RunOnWorkerThread(std::function<void()> job) {
  Workers& w = TheWorkers();
  bool needsThread;
  std::uint64_t ticket;
  {
    std::lock_guard lock(w.mutex);
    ticket = ++w.lastTicket;
    w.jobs.emplace_back(ticket, std::move(job));
    needsThread = w.jobs.size() > w.parked;
  }
  if (needsThread) {
    std::thread(WorkerLoop).detach();
  } else {
    w.jobArrived.notify_one();
  }
  return ticket;
}

bool TakeBackJob(std::uint64_t ticket, std::function<void()>& job) {
  Workers& w = TheWorkers();
  std::lock_guard lock(w.mutex);
  auto queued = std::find_if(w.jobs.begin(), w.jobs.end(), [ticket](const auto& j) { return j.first == ticket; });
  if (queued == w.jobs.end()) return false;
  job = std::move(queued->second);
  w.jobs.erase(queued);
  return true;
}

}  // namespace toolkit
