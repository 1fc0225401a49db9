/*
 * Posts each message to the UI queue and blocks the sender on an event until the UI thread takes
 * it up.
 */
#include "com_window_sync_delivery.h"

#include "com_port.h"

namespace serial {

TWindowSyncDelivery::TWindowSyncDelivery(TCustomComPort& Port, toolkit::UiQueue& Ui)
    : port_(Port), ui_(Ui), taken_(comm::CreateEvent(false, false)) {}

TWindowSyncDelivery::~TWindowSyncDelivery() { comm::CloseHandle(taken_); }

void TWindowSyncDelivery::SendMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  TCustomComPort& port = port_;
  const comm::HANDLE taken = taken_;
  // Once SetEvent runs, the sender may go on while the handling is still under way, so the closure
  // works from its own copies.
  ui_.Post([&port, taken, Msg, WParam, LParam] {
    comm::SetEvent(taken);
    TMessage message{Msg, WParam, LParam, 0};
    port.EventWindowProc(message);
  });
  comm::WaitForSingleObject(taken, comm::INFINITE);
}

}  // namespace serial
