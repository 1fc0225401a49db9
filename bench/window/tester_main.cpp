// The tester as veltor1 starts it; for the idle run with three virtual ports
// open (VCOM1 to VCOM3).
#include "app/error_text.h"
#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/start_up_ahead.h"
#include "first_frame.h"
#include "serial/qt/serve_from_qt_loop.h"
#include "toolkit/serve_ui_queue.h"

namespace {

// Destroyed in reverse: the window (closing its ports) before the serving.
struct Tester {
  app::qt::WorkAhead bus{app::qt::ConnectSessionBus};
  app::qt::ErrorBoxAsExceptionDisplay errorBox;
  toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  app::qt::TForm_veltor form;
};

}  // namespace

int main(int argc, char** argv) {
  app::qt::WorkAhead fonts(app::qt::LoadFontConfig);
  return bench::RunWindowBench(argc, argv, [&fonts](bool idle) {
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    fonts.Wait();
    auto tester = std::make_shared<Tester>();
    if (idle) {
      const char* names[] = {"VCOM1", "VCOM2", "VCOM3"};
      for (int n = 1; n <= 3; ++n) {
        tester->form.ComPort(n).SetPort(names[n - 1]);
        tester->form.ComPort(n).OpenPort();
      }
    }
    tester->form.show();
    return tester;
  });
}
