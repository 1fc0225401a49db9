#include "com_event_window.h"

#include "com_port.h"

namespace serial {

void TEventWindow::SendMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  TCustomComPort& port = port_;
  ui_.HandOver([&port, Msg, WParam, LParam] {
    TMessage message{Msg, WParam, LParam, 0};
    port.EventWindowProc(message);
  });
}

}  // namespace serial
