#include "serve_ui_queue.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "ui_queue.h"

namespace toolkit {

bool ServeUiQueueUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  return MainUiQueue().ServeUntil(done, deadline);
}

struct EventLoopServing::State {
  // Held while posting, so that ending the serving waits for a post under
  // way on another thread: the loop's application object may go next.
  std::mutex mutex;
  std::function<void(std::function<void()>)> post;  // empty once ended
  // One serve posted at a time: calls that arrive before it runs are served
  // by it. Cleared before serving, so a call that comes after ServePending
  // took its batch posts again.
  std::atomic<bool> posted{false};
};

EventLoopServing::EventLoopServing(std::shared_ptr<State> state) : state_(std::move(state)) {}

EventLoopServing::~EventLoopServing() {
  if (!state_) return;
  MainUiQueue().SetWakeHook(nullptr);
  MainUiQueue().SetWatchHook(nullptr);
  {
    std::lock_guard lock(state_->mutex);
    state_->post = nullptr;
  }
  // The serve posted last may never run now.
  MainUiQueue().ServePending();
}

EventLoopServing ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post,
                                           UiQueue::WatchHook watch) {
  auto state = std::make_shared<EventLoopServing::State>();
  state->post = std::move(post);
  auto wake = [state] {
    if (state->posted.exchange(true)) return;
    std::lock_guard lock(state->mutex);
    if (!state->post) return;
    state->post([state] {
      state->posted = false;
      MainUiQueue().ServePending();
    });
  };
  MainUiQueue().SetWatchHook(std::move(watch));
  MainUiQueue().SetWakeHook(wake);
  // A call that came before the hook was set woke nobody.
  wake();
  return EventLoopServing(std::move(state));
}

}  // namespace toolkit
