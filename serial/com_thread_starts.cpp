#include "com_thread_starts.h"

#include <algorithm>

#include "com_thread.h"
#include "toolkit/ui_queue.h"

namespace serial {

TComThreadStarts& TComThreadStarts::Instance() {
  // Never destroyed: a posted start may still run while the process ends.
  static TComThreadStarts* starts = new TComThreadStarts;
  return *starts;
}

void TComThreadStarts::Add(TComThread& thread) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(&thread);
    if (posted_) return;
    posted_ = true;
  }
  toolkit::MainUiQueue().Post([this] { StartAll(); });
}

void TComThreadStarts::Remove(TComThread& thread) {
  std::lock_guard lock(mutex_);
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &thread), waiting_.end());
}

void TComThreadStarts::StartAll() {
  // Started under the lock: a thread's owner removes it (under the lock)
  // before destroying it.
  std::lock_guard lock(mutex_);
  posted_ = false;
  for (TComThread* thread : waiting_) thread->StartWaiting();
  waiting_.clear();
}

}  // namespace serial
