/*
 * Hooks the device watch's descriptor into the main UI queue and passes each notice on to the
 * handler.
 */
#include "device_watch.h"

#include "toolkit/exception_display.h"
#include "toolkit/ui_queue.h"

namespace serial {

TDeviceWatch::TDeviceWatch(THandler handler) : handler_(std::move(handler)) {
  toolkit::MainUiQueue().Watch(watch_.Fd(), [this] { NoticesArrived(); });
}

// Runs before the members are destroyed, so the queue drops its callback while the descriptor
// still exists.
TDeviceWatch::~TDeviceWatch() { toolkit::MainUiQueue().Unwatch(watch_.Fd()); }

void TDeviceWatch::NoticesArrived() {
  for (const TDeviceNotice& notice : watch_.TakeNotices()) {
    // One handler's failure costs no later notice its delivery.
    try {
      handler_(notice);
    } catch (...) {
      toolkit::ShowException(std::current_exception());
    }
  }
}

}  // namespace serial
