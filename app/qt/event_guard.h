// Every control event raised from Qt runs its reaction through here: an
// exception ends the reaction and is shown in the error box, and the program
// goes on with the state reached.
#pragma once

#include <functional>

namespace app::qt {

void RunGuarded(const std::function<void()>& reaction);

}  // namespace app::qt
