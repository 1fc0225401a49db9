// The serial component in a Qt program: the event loop serves the port's
// handlers (serialtester::serialport_qt). Opens a port at 115200 8N1, writes
// a line and quits once it has come back, or after 5 s.
//   hello_qt /dev/ttyUSB0
#include <QCoreApplication>
#include <QTimer>
#include <cstdint>
#include <iostream>
#include <string>

#include "serial/com_port.h"
#include "serial/qt/serve_from_qt_loop.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: hello_qt PORT   (a name under /dev such as ttyUSB0, or a path)\n";
    return 2;
  }
  const std::string text = "hello, qt\n";
  std::string got;
  try {
    const auto serving = serial::ServeUiQueueFromQtLoop();  // once, before the first port opens
    serial::TComPort port(nullptr);
    port.SetPort(argv[1]);
    port.SetBaudRate(serial::br115200);
    port.OnRxChar = [&](toolkit::TComponent*, std::int32_t n) {
      std::string s;
      port.ReadText(s, n);
      got += s;
      if (got.size() >= text.size()) QCoreApplication::quit();
    };
    port.OpenPort();
    port.WriteText(text);
    QTimer::singleShot(5000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    port.ClosePort();
  } catch (const serial::EComPort& e) {
    std::cerr << "hello_qt: " << e.what() << '\n';
    return 1;
  }
  std::cout << "received: " << got;
  return got.size() >= text.size() ? 0 : 1;
}
