// What reached the error box, as the box words it: message and second line.
#pragma once

#include "app/error_text.h"
#include "toolkit/tests/captured_exceptions.h"

namespace app::testing {

struct ShownBoxes : toolkit::testing::CapturedExceptions<ErrorText> {
  ShownBoxes() : CapturedExceptions(ErrorTextOf) {}
};

}  // namespace app::testing
