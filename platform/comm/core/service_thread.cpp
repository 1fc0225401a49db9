#include "comm/core/service_thread.h"

#include <future>
#include <thread>

namespace comm::detail {

ServiceThread& ServiceThread::Instance() {
  // Never destroyed: it sleeps in poll until the process ends.
  static ServiceThread* service = new ServiceThread;
  return *service;
}

ServiceThread::ServiceThread() {
  std::promise<PumpList*> list;
  auto known = list.get_future();
  std::thread([&list] {
    // Its own thread's list, as any pumping thread has; this thread never
    // ends, so it never hands its devices back.
    PumpList& own = ThreadPumped();
    list.set_value(&own);
    // A device added after a round took the list was never prepared for, so
    // it needs no wake-up until it has work: then it wakes this thread.
    for (;;) PumpRound(own, Clock::time_point::max());
  }).detach();
  devices_ = known.get();
}

}  // namespace comm::detail
