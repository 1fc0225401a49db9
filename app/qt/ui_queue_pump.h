// Serves the port component's calls onto the UI thread from Qt's event loop,
// modal loops included: a call handed over wakes the loop with one queued
// call to ServePending; with nothing handed over, nothing wakes up.
#pragma once

#include <memory>

namespace toolkit {
class UiQueue;
}

namespace app::qt {

class UiQueuePump {
 public:
  // Create on the UI thread, after the application object and before any
  // port opens; destroy before the application object.
  explicit UiQueuePump(toolkit::UiQueue& queue);
  ~UiQueuePump();
  UiQueuePump(const UiQueuePump&) = delete;
  UiQueuePump& operator=(const UiQueuePump&) = delete;

 private:
  struct Wake;
  toolkit::UiQueue& queue_;
  // Shared with the hook, which a worker may still be running when the pump
  // goes; it posts to the application object, which outlives the pump.
  std::shared_ptr<Wake> wake_;
};

}  // namespace app::qt
