#include "app/qt/event_guard.h"

#include "toolkit/exception_display.h"

namespace app::qt {

void RunGuarded(const std::function<void()>& reaction) {
  if (!reaction) return;
  try {
    reaction();
  } catch (...) {
    // The application's display is the error box (see error_box.h).
    toolkit::ShowException(std::current_exception());
  }
}

}  // namespace app::qt
