// Who runs a port's handlers. OnRxChar, OnTxEmpty and the other handlers of a
// port (and its link callbacks) run on the UI thread, and ONLY while something
// serves the UI-thread queue (MainUiQueue()): with the default delivery the
// queue watches each port's event notice and runs the handlers as it turns
// readable. A program that never serves the queue sees no handler called and
// its port's events wait in the device. It makes one of two calls, on
// the main thread:
//
// - A plain program (no event loop) serves the queue while it waits:
//     toolkit::ServeUiQueueUntil([&] { return done; }, deadline);
//   The handlers run inside this call, on this thread.
//
// - A program with an event loop lets the loop serve it, once, before the
//   first port opens, and keeps what the call returns until its ports are
//   closed and before the loop's application object goes. A Qt program
//   takes the binding the library installs, serial::ServeUiQueueFromQtLoop
//   (serial/qt/serve_from_qt_loop.h); another loop calls
//   ServeUiQueueFromEventLoop below with a way to post a call to it and a
//   way to watch a descriptor (UiQueue::WatchHook): a port's events reach
//   its handlers through the device's event notice, which the UI thread
//   watches.
//
// ServeUiQueueUntil watches the descriptors itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "ui_queue.h"

namespace toolkit {

// Runs the UI-thread calls that arrive until `done()` holds or `deadline`
// passes; returns the last value of done(). `done` is checked again after
// every call, so a handler that sets a flag ends the wait.
bool ServeUiQueueUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

// The event loop's serving of the UI-thread queue, for as long as it lives.
// Ending it (on the main thread) serves the calls waiting then; once its
// destructor has returned, `post` is never called again.
class [[nodiscard]] EventLoopServing {
 public:
  ~EventLoopServing();
  EventLoopServing(EventLoopServing&&) noexcept = default;
  EventLoopServing& operator=(EventLoopServing&&) = delete;

 private:
  friend EventLoopServing ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post,
                                                    UiQueue::WatchHook watch);
  struct State;
  explicit EventLoopServing(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;  // null once moved from
};

// Hands the serving of the UI-thread queue to an event loop: when a call
// arrives (on any thread), `post` is given a function that it must run later
// (never inside `post`) on the loop's, the main, thread; that one function
// serves every call that arrived before it runs. Calls already waiting are
// posted at once. One serving at a time. The loop also watches the queue's
// descriptors through `watch` (UiQueue::SetWatchHook) until the serving
// ends: a port's events come that way.
EventLoopServing ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post,
                                           UiQueue::WatchHook watch);

}  // namespace toolkit
