// Event threads whose start waits for the UI queue's next turn. A port
// opened and closed before the UI thread next serves its queue (a probe of
// a port: open, configure, close) then starts no thread and stops none: on
// one CPU each start and stop is a pair of thread switches, several times
// the cost of the open itself. Events meanwhile are recorded by the device
// (the mask is set at open) and end the first wait at once; transfers move
// on the device layer's service thread.
#pragma once

#include <mutex>
#include <vector>

namespace serial {

class TComThread;

class TComThreadStarts {
 public:
  static TComThreadStarts& Instance();

  // Starts `thread` at the UI queue's next turn. One call is posted for any
  // number of threads, so a UI queue not served meanwhile holds no more.
  void Add(TComThread& thread);
  // For a thread being stopped: once this returns, no start of it is under
  // way (starts run under the same lock) or still to come.
  void Remove(TComThread& thread);

 private:
  void StartAll();

  std::mutex mutex_;
  std::vector<TComThread*> waiting_;
  bool posted_ = false;
};

}  // namespace serial
