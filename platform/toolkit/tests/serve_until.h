// The wait of every test that plays the UI thread: port events reach their
// handlers only while the UI queue is served.
#pragma once

#include <chrono>
#include <functional>

#include "toolkit/serve_ui_queue.h"

namespace toolkit::testing {

// Serves the application's UI queue until `done` holds; false after 10 s.
inline bool ServeUntil(const std::function<bool()>& done) {
  return ServeUiQueueUntil(done, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

}  // namespace toolkit::testing
