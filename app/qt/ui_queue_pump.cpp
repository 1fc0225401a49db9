#include "app/qt/ui_queue_pump.h"

#include "toolkit/ui_queue.h"

namespace app::qt {

UiQueuePump::UiQueuePump(toolkit::UiQueue& queue) : queue_(queue) {
  queue_.SetWakeHook([this] {
    if (posted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
          // Cleared first: a call handed over while these run posts again.
          posted_ = false;
          queue_.ServePending();
        },
        Qt::QueuedConnection);
  });
}

UiQueuePump::~UiQueuePump() {
  queue_.SetWakeHook(nullptr);
  queue_.ServePending();
}

}  // namespace app::qt
