// What reaches the exception display during a test, kept instead of shown.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/exception_display.h"

namespace toolkit::testing {

// While it lives, each exception given to the display is kept in `texts`,
// worded by `word` (its message unless told otherwise); the display that was
// there before is put back when it goes. Written on the UI thread only.
template <typename Text = std::string>
class CapturedExceptions {
 public:
  using Wording = std::function<Text(std::exception_ptr)>;

  CapturedExceptions() : CapturedExceptions([](std::exception_ptr e) { return ExceptionMessage(e); }) {}
  explicit CapturedExceptions(Wording word)
      : previous_(SetExceptionDisplay(
            [this, word = std::move(word)](std::exception_ptr e) { texts.push_back(word(e)); })) {}
  ~CapturedExceptions() { SetExceptionDisplay(previous_); }
  CapturedExceptions(const CapturedExceptions&) = delete;
  CapturedExceptions& operator=(const CapturedExceptions&) = delete;

  std::vector<Text> texts;

 private:
  ExceptionDisplay previous_;
};

}  // namespace toolkit::testing
