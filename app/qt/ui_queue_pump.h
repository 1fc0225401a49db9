// Serves the port component's calls onto the UI thread from Qt's event loop,
// modal loops included: a call handed over wakes the loop with one queued
// call to ServePending; with nothing handed over, nothing wakes up.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>

namespace toolkit {
class UiQueue;
}

namespace app::qt {

class UiQueuePump {
 public:
  // Create on the UI thread, after the application object and before any
  // port opens; destroy after every port has closed.
  explicit UiQueuePump(toolkit::UiQueue& queue);
  ~UiQueuePump();
  UiQueuePump(const UiQueuePump&) = delete;
  UiQueuePump& operator=(const UiQueuePump&) = delete;

 private:
  toolkit::UiQueue& queue_;
  QObject receiver_;
  // One wake-up is enough until the loop has served: hands-over meanwhile
  // post nothing more.
  std::atomic<bool> posted_{false};
};

}  // namespace app::qt
