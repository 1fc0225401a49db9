#include "app/qt/start_up_ahead.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QDBusConnection>
#include <system_error>

namespace app::qt {
namespace {

// Without a thread to be had the toolkit does the work itself when it needs it.
std::thread StartThread(void (*work)()) {
  try {
    return std::thread(work);
  } catch (const std::system_error&) {
    return {};
  }
}

void Join(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

FontConfigAhead::FontConfigAhead()
    : thread_(StartThread([] {
        // The toolkit's font database asks for the same default configuration.
        FcInit();
        // What the parsing freed lies in this thread's own heap, which the UI
        // thread does not reuse: handed back, it does not add to the peak
        // memory.
        malloc_trim(0);
      })) {}
FontConfigAhead::~FontConfigAhead() { Join(thread_); }
void FontConfigAhead::Wait() { Join(thread_); }

SessionBusAhead::SessionBusAhead() : thread_(StartThread([] { QDBusConnection::sessionBus(); })) {}
SessionBusAhead::~SessionBusAhead() { Join(thread_); }

}  // namespace app::qt
