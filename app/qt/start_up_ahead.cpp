#include "app/qt/start_up_ahead.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QDBusConnection>
#include <system_error>

namespace app::qt {

WorkAhead::WorkAhead(void (*work)()) {
  try {
    thread_ = std::thread(work);
  } catch (const std::system_error&) {
  }
}

void WorkAhead::Wait() {
  if (thread_.joinable()) thread_.join();
}

void LoadFontConfig() {
  // The toolkit's font database asks for the same default configuration.
  FcInit();
  // What the parsing freed lies in this thread's own heap, which the UI
  // thread does not reuse: handed back, it does not add to the peak memory.
  malloc_trim(0);
}

void ConnectSessionBus() { QDBusConnection::sessionBus(); }

}  // namespace app::qt
