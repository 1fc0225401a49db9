// veltor1: the serial port tester.
#include <QApplication>
#include <iostream>

#include "app/command_line.h"
#include "app/error_text.h"
#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/ui_queue_pump.h"
#include "toolkit/ui_queue.h"

int main(int argc, char** argv) {
  // --help and --version need no window and no display.
  if (!app::AnswerCommandLine(argc, argv, std::cout)) return 0;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  app::qt::ErrorBoxAsExceptionDisplay errorBox;
  app::qt::UiQueuePump pump(toolkit::MainUiQueue());
  int result;
  {
    app::qt::TForm_veltor form;
    form.show();
    result = QApplication::exec();
  }
  return result;
}
