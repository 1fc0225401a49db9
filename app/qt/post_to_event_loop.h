// What the tester gives toolkit::ServeUiQueueFromEventLoop: Qt's event loop
// runs the function later on the UI thread, modal loops included.
#pragma once

#include <functional>

namespace app::qt {

// Callable from any thread while the application object exists.
void PostToEventLoop(std::function<void()> call);

}  // namespace app::qt
