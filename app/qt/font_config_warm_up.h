// Loads the system's font configuration on a side thread while the
// application connects to the display. The first text the window lays out
// needs it, and reading and parsing it is most of what the tester's start-up
// costs beyond a bare window's; on a second core it is ready by then.
#pragma once

#include <thread>

namespace app::qt {

class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  // Waits for the loading, if not waited for yet.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Returns once the configuration is loaded (or its loading failed: the
  // toolkit then loads it itself). Call it before the first text is laid
  // out: a load still under way would be done a second time alongside.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace app::qt
