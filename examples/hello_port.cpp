// The serial component in a plain program: opens a port by name at 115200 8N1,
// writes a line, reads what comes back in an OnRxChar handler and closes.
// Run it against a loopback: a device whose TX is wired to its RX, or a
// pseudo-terminal whose other end echoes.
//   hello_port /dev/ttyUSB0
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include "serial/com_port.h"
#include "toolkit/serve_ui_queue.h"

std::string Echoed(const std::string& name, const std::string& text) {
  serial::TComPort port(nullptr);  // 8N1 unless told otherwise
  port.SetPort(name);              // a name under /dev, a path, or VCOM1..VCOM4
  port.SetBaudRate(serial::br115200);
  std::string got;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t n) { std::string s; port.ReadText(s, n); got += s; };
  port.OpenPort();
  port.WriteText(text);
  // Handlers run only while the UI-thread queue is served (toolkit/serve_ui_queue.h):
  toolkit::ServeUiQueueUntil([&] { return got.size() >= text.size(); },
                             std::chrono::steady_clock::now() + std::chrono::seconds(5));
  port.ClosePort();
  return got;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: hello_port PORT   (a name under /dev such as ttyUSB0, or a path)\n";
    return 2;
  }
  try {
    const std::string text = "hello, port\n";
    const std::string received = Echoed(argv[1], text);
    const bool echoed = received.size() >= text.size();
    std::cout << "received: " << received << (echoed ? "" : "\n(no echo within 5 s)\n");
    return echoed ? 0 : 1;
  } catch (const serial::EComPort& e) {
    std::cerr << "hello_port: " << e.what() << '\n';
    return 1;
  }
}
