// Drives the modal setup dialog as a user would, from inside its own loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <functional>

#include "setup/com_setup_frm.h"

namespace setup::testing {

// Runs `user` on the setup dialog once it is shown modally. The dialog must
// appear within 10 s; if it does not, the test fails and nothing is done.
inline void WhenDialogShows(std::function<void(TComSetupFrm&)> user,
                            std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                             std::chrono::seconds(10)) {
  QTimer::singleShot(1, [user = std::move(user), deadline]() mutable {
    if (auto* dialog = dynamic_cast<TComSetupFrm*>(QApplication::activeModalWidget())) {
      user(*dialog);
    } else if (std::chrono::steady_clock::now() < deadline) {
      WhenDialogShows(std::move(user), deadline);
    } else {
      ADD_FAILURE() << "the setup dialog was not shown";
    }
  });
}

// The setup dialogs that exist now.
inline int LiveDialogs() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<TComSetupFrm*>(widget) != nullptr) ++count;
  return count;
}

}  // namespace setup::testing
