#include "app/qt/ui_queue_pump.h"

#include <QCoreApplication>
#include <atomic>

#include "toolkit/ui_queue.h"

namespace app::qt {

struct UiQueuePump::Wake {
  explicit Wake(toolkit::UiQueue& q) : queue(q) {}
  toolkit::UiQueue& queue;
  // One wake-up is enough until the loop has served: hands-over meanwhile
  // post nothing more.
  std::atomic<bool> posted{false};
};

UiQueuePump::UiQueuePump(toolkit::UiQueue& queue) : queue_(queue), wake_(std::make_shared<Wake>(queue)) {
  QObject* loop = QCoreApplication::instance();
  queue_.SetWakeHook([wake = wake_, loop] {
    if (wake->posted.exchange(true)) return;
    QMetaObject::invokeMethod(
        loop,
        [wake] {
          // Cleared first: a call handed over while these run posts again.
          wake->posted = false;
          wake->queue.ServePending();
        },
        Qt::QueuedConnection);
  });
}

UiQueuePump::~UiQueuePump() {
  queue_.SetWakeHook(nullptr);
  queue_.ServePending();
}

}  // namespace app::qt
