// A Qt program's serving of the UI-thread queue by its event loop: the
// port's handlers (and the device watch's) run there, modal loops included,
// and the descriptors the queue watches (a port's event notice, the device
// watch) are watched there, so input reaches a handler with no thread
// between. Link serialtester::serialport_qt; this header needs no Qt one.
#pragma once

#include "toolkit/serve_ui_queue.h"

namespace serial {

// Once, on the main thread, with the application object made (a
// QCoreApplication will do); keep what it returns until the ports are
// closed, and not beyond the application object.
toolkit::EventLoopServing ServeUiQueueFromQtLoop();

}  // namespace serial
