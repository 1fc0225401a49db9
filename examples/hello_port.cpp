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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: hello_port PORT   (a name under /dev such as ttyUSB0, or a path)\n";
    return 2;
  }
  try {
    serial::TComPort port(nullptr);
    port.SetPort(argv[1]);
    port.SetBaudRate(serial::br115200);
    port.SetDataBits(serial::dbEight);
    port.Parity().SetBits(serial::prNone);
    port.SetStopBits(serial::sbOneStopBit);

    std::string received;
    port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
      std::string chunk;
      port.ReadText(chunk, count);
      received += chunk;
    };

    const std::string text = "hello, port\n";
    port.OpenPort();
    port.WriteText(text);
    // OnRxChar runs only while this thread serves the UI-thread queue.
    const bool echoed = toolkit::ServeUiQueueUntil([&] { return received.size() >= text.size(); },
                                                   std::chrono::steady_clock::now() + std::chrono::seconds(5));
    port.ClosePort();

    std::cout << "received: " << received << (echoed ? "" : "\n(no echo within 5 s)\n");
    return echoed ? 0 : 1;
  } catch (const serial::EComPort& e) {
    std::cerr << "hello_port: " << e.what() << '\n';
    return 1;
  }
}
