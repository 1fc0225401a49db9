// Work the tester's first frame waits for that needs no UI thread, started
// ahead on side threads so that it runs while the UI thread is busy.
#pragma once

#include <thread>

namespace app::qt {

// Runs `work` on a side thread from its making; Wait() and its end join it.
// Without a thread to be had nothing runs, and the toolkit does the work
// itself when it needs it.
class WorkAhead {
 public:
  explicit WorkAhead(void (*work)());
  ~WorkAhead() { Wait(); }
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Returns once the work is done.
  void Wait();

 private:
  std::thread thread_;
};

// The system's font configuration, read and parsed while the application
// connects to the display: the first text laid out needs it, and it is most
// of what the start-up costs beyond a bare window's. Started before the
// application object, and waited for before the first text is laid out:
// the toolkit would load one still under way a second time alongside.
void LoadFontConfig();

// The session bus connection, which the menu bar asks for (whether the
// desktop shows menus itself) and, where no bus runs, tries to launch one
// for: made while the UI thread builds the channels. The toolkit's own
// connection, which it then finds made or under way. Started after the
// application object, and done before it goes.
void ConnectSessionBus();

}  // namespace app::qt
