// Drives the modal setup dialog as a user would, from inside its own loop.
#pragma once

#include <QApplication>
#include <functional>
#include <utility>

#include "controls/qt/tests/when_shown.h"
#include "setup/com_setup_frm.h"

namespace setup::testing {

// Runs `user` on the setup dialog each time it is shown modally, for as long
// as what this returns is kept; a test that kept it and saw no dialog fails.
[[nodiscard]] inline controls::testing::WhenShown<TComSetupFrm> WhenDialogShows(
    std::function<void(TComSetupFrm&)> user) {
  return controls::testing::WhenShown<TComSetupFrm>(std::move(user), "the setup dialog");
}

// The setup dialogs that exist now.
inline int LiveDialogs() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<TComSetupFrm*>(widget) != nullptr) ++count;
  return count;
}

}  // namespace setup::testing
