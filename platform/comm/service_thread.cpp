#include "detail/service_thread.h"

#include <future>
#include <thread>

#include "detail/wake.h"

namespace comm::detail {

ServiceThread& ServiceThread::Instance() {
  // Never destroyed: it sleeps in poll until the process ends.
  static ServiceThread* service = new ServiceThread;
  return *service;
}

ServiceThread::ServiceThread() {
  std::promise<int> fd;
  auto known = fd.get_future();
  std::thread([this, &fd] {
    const int own = ThreadWakeFd();
    fd.set_value(own);
    Run(own);
  }).detach();
  wakeFd_ = known.get();
}

void ServiceThread::Add(std::weak_ptr<Pumpable> device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
}

std::vector<std::shared_ptr<Pumpable>> ServiceThread::Devices() {
  std::vector<std::shared_ptr<Pumpable>> open;
  std::lock_guard lock(mutex_);
  for (auto it = devices_.begin(); it != devices_.end();) {
    auto device = it->lock();
    if (!device || !device->Open()) {
      it = devices_.erase(it);
      continue;
    }
    open.push_back(std::move(device));
    ++it;
  }
  return open;
}

void ServiceThread::Run(int wakeFd) {
  // A device added after the list was taken was never prepared for, so it
  // needs no wake-up until it has work: then it wakes this thread.
  for (;;) PumpRound(wakeFd, Devices(), Clock::time_point::max());
}

}  // namespace comm::detail
