// veltor1: the serial port tester.
#include <QApplication>
#include <iostream>

#include "app/command_line.h"
#include "app/error_text.h"
#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/start_up_ahead.h"
#include "serial/qt/serve_from_qt_loop.h"
#include "setup/edit_port_settings.h"
#include "toolkit/serve_ui_queue.h"

int main(int argc, char** argv) {
  // --help and --version need no window and no display.
  if (!app::AnswerCommandLine(argc, argv, std::cout)) return 0;
  // Started before the QApplication, so that it runs while the application connects to the
  // display.
  app::qt::WorkAhead fonts(app::qt::LoadFontConfig);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  app::qt::WorkAhead bus(app::qt::ConnectSessionBus);
  // Declared before the form, so it is still in place when the form's destructor has a port error
  // to show.
  app::qt::ErrorBoxAsExceptionDisplay errorBox;
  const toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  setup::UseSetupDialog();
  int result;
  {
    // The form's constructor sets fonts and captions, so this wait comes first.
    fonts.Wait();
    app::qt::TForm_veltor form;
    form.show();
    result = QApplication::exec();
  }
  return result;
}
