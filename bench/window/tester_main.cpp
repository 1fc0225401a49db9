// The tester as veltor1 starts it; for the idle run with three virtual ports
// open (VCOM1 to VCOM3) and no edit box focused.
#include <QApplication>
#include <unistd.h>

#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/ui_queue_pump.h"
#include "first_frame.h"
#include "toolkit/ui_queue.h"

int main(int argc, char** argv) {
  bool idle = false;
  int seconds = 10;
  if (!bench::ParseWindowBenchArgs(argc, argv, idle, seconds)) return 2;
  alarm(180);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("veltor1"));
  app::qt::ErrorBoxAsExceptionDisplay errorBox;
  app::qt::UiQueuePump pump(toolkit::MainUiQueue());
  int result;
  {
    app::qt::TForm_veltor form;
    if (idle) {
      const char* names[] = {"VCOM1", "VCOM2", "VCOM3"};
      for (int n = 1; n <= 3; ++n) {
        form.ComPort(n).SetPort(names[n - 1]);
        form.ComPort(n).OpenPort();
      }
    }
    bench::FirstFrameWatch watch([&] {
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      bench::AfterFirstFrame(idle, seconds);
    });
    form.show();
    result = QApplication::exec();
  }
  return result;
}
