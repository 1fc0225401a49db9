/*
 * Queues a call on the application object, whose thread then runs it.
 */
#include "app/qt/post_to_event_loop.h"

#include <QCoreApplication>

namespace app::qt {

void PostToEventLoop(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace app::qt
