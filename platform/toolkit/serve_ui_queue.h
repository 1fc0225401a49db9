// Who runs a port's handlers. OnRxChar, OnTxEmpty and the other handlers of a
// port (and its link callbacks) run on the UI thread, and ONLY while something
// serves the UI-thread queue (MainUiQueue()): with the default delivery the
// port's event thread hands each device event to that queue and waits there
// until the handlers have run. A program that never serves the queue sees no
// handler called and its port's events stall. It makes one of two calls, on
// the main thread:
//
// - A plain program (no event loop) serves the queue while it waits:
//     toolkit::ServeUiQueueUntil([&] { return done; }, deadline);
//   The handlers run inside this call, on this thread.
//
// - A program with an event loop (Qt) lets the loop serve it, once, before
//   the first port opens:
//     toolkit::ServeUiQueueFromEventLoop([](std::function<void()> serve) {
//       QMetaObject::invokeMethod(qApp, std::move(serve), Qt::QueuedConnection);
//     });
#pragma once

#include <chrono>
#include <functional>

namespace toolkit {

// Runs the UI-thread calls that arrive until `done()` holds or `deadline`
// passes; returns the last value of done(). `done` is checked again after
// every call, so a handler that sets a flag ends the wait.
bool ServeUiQueueUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

// Hands the serving of the UI-thread queue to an event loop: when a call
// arrives (on any thread), `post` is given a function that it must run later
// on the loop's (the main) thread; that one function serves every call that
// arrived before it runs. Calls already waiting are posted at once.
void ServeUiQueueFromEventLoop(std::function<void(std::function<void()>)> post);

}  // namespace toolkit
