// The baseline: a bare Qt Widgets program showing one empty 370 x 400 window.
#include <QApplication>
#include <QWidget>
#include <unistd.h>

#include "first_frame.h"

int main(int argc, char** argv) {
  bool idle = false;
  int seconds = 10;
  if (!bench::ParseWindowBenchArgs(argc, argv, idle, seconds)) return 2;
  alarm(180);
  QApplication application(argc, argv);
  QWidget window;
  window.resize(370, 400);
  bench::FirstFrameWatch watch([&] { bench::AfterFirstFrame(idle, seconds); });
  window.show();
  return QApplication::exec();
}
