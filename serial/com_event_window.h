// The hidden event window of smWindowSync: the event thread sends it one
// message per device event, and is released as soon as the UI thread has
// taken the message, before the handling runs.
#pragma once

#include <cstdint>

#include "toolkit/ui_queue.h"

namespace serial {

class TCustomComPort;

class TEventWindow {
 public:
  TEventWindow(TCustomComPort& Port, toolkit::UiQueue& Ui) : port_(Port), ui_(Ui) {}

  // From the event thread: blocks until the UI thread takes the message, which
  // then goes to the port's EventWindowProc there.
  void SendMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);

 private:
  TCustomComPort& port_;
  toolkit::UiQueue& ui_;
};

}  // namespace serial
