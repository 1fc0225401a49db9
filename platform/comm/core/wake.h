// Wake-ups for waiting threads. Each waiting thread owns one eventfd; it lists
// that descriptor with every object it waits on, and whoever changes such an
// object writes to the listed descriptors. So a waiter sleeps in poll() beside
// its devices' descriptors and wakes exactly when something it waits for moves.
#pragma once

#include <mutex>
#include <vector>

namespace comm::detail {

// The calling thread's wake descriptor (created on first use, closed at thread exit).
int ThreadWakeFd();
// Consumes pending wake-ups of the calling thread.
void DrainThreadWakeFd();
// Makes `fd` readable; for the calling thread's own descriptor it only sets
// a flag that TakeSelfWake() reads and clears.
void Wake(int fd);
bool TakeSelfWake();

// The wake descriptors of the threads waiting on one object.
class WakeList {
 public:
  void Add(int fd);
  void Remove(int fd);
  void WakeAll();

 private:
  std::mutex mutex_;
  std::vector<int> fds_;
};

// The wake descriptor of a device's one pumper. Changed and used under its
// own lock, so that a thread handing the device back before its descriptor
// closes is never written to afterwards.
class PumperWake {
 public:
  void Set(int fd);
  int Fd() const;
  void Wake();

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace comm::detail
