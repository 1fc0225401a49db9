// Work the tester's first frame waits for that needs no UI thread, started
// ahead on side threads so that it runs while the UI thread is busy.
#pragma once

#include <thread>

namespace app::qt {

// The system's font configuration, read and parsed while the application
// connects to the display: the first text laid out needs it, and it is most
// of what the start-up costs beyond a bare window's. Made before the
// application object.
class FontConfigAhead {
 public:
  FontConfigAhead();
  ~FontConfigAhead();
  FontConfigAhead(const FontConfigAhead&) = delete;
  FontConfigAhead& operator=(const FontConfigAhead&) = delete;

  // Returns once it is loaded. Call it before the first text is laid out:
  // the toolkit would load one still under way a second time alongside.
  void Wait();

 private:
  std::thread thread_;
};

// The session bus connection, which the menu bar asks for (whether the
// desktop shows menus itself) and, where no bus runs, tries to launch one
// for: made while the UI thread builds the channels. The toolkit's own
// connection, which it then finds made or under way. Made after the
// application object, and gone before it.
class SessionBusAhead {
 public:
  SessionBusAhead();
  ~SessionBusAhead();
  SessionBusAhead(const SessionBusAhead&) = delete;
  SessionBusAhead& operator=(const SessionBusAhead&) = delete;

 private:
  std::thread thread_;
};

}  // namespace app::qt
