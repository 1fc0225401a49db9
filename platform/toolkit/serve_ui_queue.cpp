#include "serve_ui_queue.h"

#include <atomic>
#include <memory>
#include <utility>

#include "ui_queue.h"

namespace toolkit {

bool ServeUiQueueUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  return MainUiQueue().ServeUntil(done, deadline);
}

void ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post) {
  // One serve posted at a time: calls that arrive before it runs are served
  // by it. The flag is cleared before serving, so a call that comes after
  // ServePending took its batch posts again.
  auto posted = std::make_shared<std::atomic<bool>>(false);
  auto serve = [posted] {
    posted->store(false);
    MainUiQueue().ServePending();
  };
  auto wake = [post = std::move(post), posted, serve] {
    if (!posted->exchange(true)) post(serve);
  };
  MainUiQueue().SetWakeHook(wake);
  // A call that came before the hook was set woke nobody.
  wake();
}

}  // namespace toolkit
