// The hidden event window of smWindowSync: the event thread sends it one
// message per device event, and is released as soon as the UI thread has
// taken the message, before the handling runs.
#pragma once

#include <cstdint>

#include "comm/comm.h"
#include "toolkit/ui_queue.h"

namespace serial {

class TCustomComPort;

class TEventWindow {
 public:
  TEventWindow(TCustomComPort& Port, toolkit::UiQueue& Ui);
  ~TEventWindow();
  TEventWindow(const TEventWindow&) = delete;
  TEventWindow& operator=(const TEventWindow&) = delete;

  // From the event thread: blocks until the UI thread takes the message, which
  // then goes to the port's EventWindowProc there. The wait is a device-layer
  // wait, so the event thread keeps its device moving meanwhile.
  void SendMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);

 private:
  TCustomComPort& port_;
  toolkit::UiQueue& ui_;
  comm::HANDLE taken_;  // auto-reset: set as the UI thread takes a message
};

}  // namespace serial
