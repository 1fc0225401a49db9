/*
 * Carries each message to the UI thread through its queue and holds the sender on an auto-reset
 * event.
 */
#include "com_event_window.h"

#include "com_port.h"

namespace serial {

TEventWindow::TEventWindow(TCustomComPort& Port, toolkit::UiQueue& Ui)
    : port_(Port), ui_(Ui), taken_(comm::CreateEvent(false, false)) {}

TEventWindow::~TEventWindow() { comm::CloseHandle(taken_); }

void TEventWindow::SendMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  // The posted call captures these copies, not this object, because the sender resumes while
  // handling may still run.
  TCustomComPort& port = port_;
  const comm::HANDLE taken = taken_;
  ui_.Post([&port, taken, Msg, WParam, LParam] {
    comm::SetEvent(taken);
    TMessage message{Msg, WParam, LParam, 0};
    port.EventWindowProc(message);
  });
  comm::WaitForSingleObject(taken, comm::INFINITE);
}

}  // namespace serial
