#include "app/qt/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace app::qt {

FontConfigWarmUp::FontConfigWarmUp() {
  try {
    // The toolkit's font database asks for the same default configuration
    // (FcInit) and finds it loaded.
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to be had: the toolkit loads it when it first needs it.
  }
}

FontConfigWarmUp::~FontConfigWarmUp() { Wait(); }

void FontConfigWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace app::qt
