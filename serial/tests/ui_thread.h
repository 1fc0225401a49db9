// Test helpers that play the UI thread: a log that handlers on any thread
// write to, and waits that serve the UI queue until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/exception_display.h"
#include "toolkit/ui_queue.h"

namespace serial::testing {

// Serves the application's UI queue until `done` holds; false after 10 s.
inline bool ServeUntil(const std::function<bool()>& done) {
  return toolkit::MainUiQueue().ServeUntil(done, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

class EventLog {
 public:
  void Add(const std::string& line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      threads_.push_back(std::this_thread::get_id());
    }
    toolkit::MainUiQueue().Wake();
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  bool Contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    threads_.clear();
  }
  // Serves the UI queue until `line` has been logged.
  bool WaitFor(const std::string& line) {
    return ServeUntil([&] { return Contains(line); });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::thread::id> threads_;
};

// Sends what reaches the default exception display to a log, as "shown <message>".
class ShownExceptions {
 public:
  explicit ShownExceptions(EventLog& log) {
    previous_ = toolkit::SetExceptionDisplay(
        [&log](std::exception_ptr e) { log.Add("shown " + toolkit::ExceptionMessage(e)); });
  }
  ~ShownExceptions() { toolkit::SetExceptionDisplay(previous_); }

 private:
  toolkit::ExceptionDisplay previous_;
};

}  // namespace serial::testing
