// Test helpers that play the UI thread: a log that handlers on any thread
// write to, and waits that serve the UI queue until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/tests/captured_exceptions.h"
#include "toolkit/tests/serve_until.h"
#include "toolkit/ui_queue.h"

namespace serial::testing {

using toolkit::testing::ServeUntil;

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

// Sends what reaches the default exception display to a log too, as
// "shown <message>", in order with the handlers' lines.
struct ShownExceptions : toolkit::testing::CapturedExceptions<> {
  explicit ShownExceptions(EventLog& log)
      : CapturedExceptions([&log](std::exception_ptr e) {
          std::string line = "shown " + toolkit::ExceptionMessage(e);
          log.Add(line);
          return line;
        }) {}
};

}  // namespace serial::testing
