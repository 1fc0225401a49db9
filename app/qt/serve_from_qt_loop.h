// The tester's serving of the UI-thread queue by Qt's event loop: the calls
// handed to the UI thread run there, modal loops included, and the
// descriptors the queue watches (a port's event notice) are watched there.
#pragma once

#include "toolkit/serve_ui_queue.h"

namespace app::qt {

// Once, on the main thread, with the application object made; keep what it
// returns until the ports are closed, and not beyond the application object.
toolkit::EventLoopServing ServeUiQueueFromQtLoop();

}  // namespace app::qt
