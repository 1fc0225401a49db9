// What reached the error box, as the box words it: message and second line.
#pragma once

#include <exception>
#include <vector>

#include "app/error_text.h"
#include "toolkit/exception_display.h"

namespace app::testing {

class ShownBoxes {
 public:
  ShownBoxes() {
    previous_ = toolkit::SetExceptionDisplay([this](std::exception_ptr e) { texts.push_back(ErrorTextOf(e)); });
  }
  ~ShownBoxes() { toolkit::SetExceptionDisplay(previous_); }
  ShownBoxes(const ShownBoxes&) = delete;
  ShownBoxes& operator=(const ShownBoxes&) = delete;

  std::vector<ErrorText> texts;

 private:
  toolkit::ExceptionDisplay previous_;
};

}  // namespace app::testing
