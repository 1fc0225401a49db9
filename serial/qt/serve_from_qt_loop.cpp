#include "serial/qt/serve_from_qt_loop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

namespace serial {
namespace {

// Callable from any thread while the application object exists.
void PostToEventLoop(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

toolkit::UiQueue::StopWatching WatchInEventLoop(int fd, std::function<void()> ready) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ready = std::move(ready)] { ready(); });
  // Stopped from inside its own signal too: disabled now, deleted once back in the loop.
  return [notifier = QPointer<QSocketNotifier>(notifier)] {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
  };
}

}  // namespace

toolkit::EventLoopServing ServeUiQueueFromQtLoop() {
  return toolkit::ServeUiQueueFromEventLoop(PostToEventLoop, WatchInEventLoop);
}

}  // namespace serial
