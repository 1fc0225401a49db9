// The delivery of smWindowSync, through the UI queue as a hidden window
// would receive it: the event thread sends one message per device event, and
// is released as soon as the UI thread has taken the message, before the
// handling runs.
#pragma once

#include <cstdint>

#include "comm/comm.h"
#include "toolkit/ui_queue.h"

namespace serial {

class TCustomComPort;

class TWindowSyncDelivery {
 public:
  TWindowSyncDelivery(TCustomComPort& Port, toolkit::UiQueue& Ui);
  ~TWindowSyncDelivery();
  TWindowSyncDelivery(const TWindowSyncDelivery&) = delete;
  TWindowSyncDelivery& operator=(const TWindowSyncDelivery&) = delete;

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
