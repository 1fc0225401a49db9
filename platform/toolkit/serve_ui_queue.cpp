#include "serve_ui_queue.h"

#include <utility>

#include "ui_queue.h"

namespace toolkit {

bool ServeUiQueueUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  return MainUiQueue().ServeUntil(done, deadline);
}

void ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post) {
  auto serve = [] { MainUiQueue().ServePending(); };
  MainUiQueue().SetWakeHook([post, serve] { post(serve); });
  // A call that came before the hook was set woke nobody.
  post(serve);
}

}  // namespace toolkit
