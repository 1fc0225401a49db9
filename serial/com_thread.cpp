#include "com_thread.h"

#include <array>
#include <utility>

#include "com_event_window.h"
#include "com_port.h"
#include "toolkit/exception_display.h"

namespace serial {
namespace {

// Delivery order of the events of one wait, with each event's mask bit (the
// message parameter of the event window).
constexpr std::array<std::pair<TComEvent, comm::DWORD>, 10> kDeliveryOrder = {{
    {evError, comm::EV_ERR},
    {evRxChar, comm::EV_RXCHAR},
    {evTxEmpty, comm::EV_TXEMPTY},
    {evBreak, comm::EV_BREAK},
    {evRing, comm::EV_RING},
    {evCTS, comm::EV_CTS},
    {evDSR, comm::EV_DSR},
    {evRxFlag, comm::EV_RXFLAG},
    {evRLSD, comm::EV_RLSD},
    {evRx80Full, comm::EV_RX80FULL},
}};

}  // namespace

TComThread::TComThread(TCustomComPort& APort)
    : TThread(true), OwnerPort(APort), StopSignal(comm::CreateEvent(true, false)) {
  SetPriority(OwnerPort.EventThreadPriority());
  // The mask is taken once here; a failure shows as a thread that reports nothing.
  OwnerPort.Device().SetCommMask(OwnerPort.Handle(), EventsToCommMask(OwnerPort.Events()));
  Start();
}

TComThread::~TComThread() {
  SignalStop();
  WaitFor();
  // Closed here rather than by the loop, so SignalStop never meets a closed handle.
  comm::CloseHandle(StopSignal);
}

void TComThread::SignalStop() {
  Terminate();
  comm::SetEvent(StopSignal);
}

void TComThread::Execute() {
  comm::OVERLAPPED overlapped{};
  overlapped.hEvent = comm::CreateEvent(true, true);
  // Written by the device when a wait completes, so it must outlive the wait
  // still pending when the loop ends (clearing the mask completes it).
  comm::DWORD mask = 0;
  std::exception_ptr failure;
  try {
    WaitLoop(overlapped, mask);
    comm::DeviceApi& device = OwnerPort.Device();
    // Clearing the mask also completes the wait still outstanding.
    device.SetCommMask(OwnerPort.Handle(), 0);
    device.PurgeComm(OwnerPort.Handle(), comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
  } catch (...) {
    failure = std::current_exception();
  }
  comm::CloseHandle(overlapped.hEvent);
  // A handler's exception ends the thread; the user learns why the port went
  // quiet. The port stays open without event delivery. The exception moves to
  // the UI thread whole, so this thread keeps no share of it.
  if (failure) Ui().Post([failure = std::move(failure)] { toolkit::ShowException(failure); });
}

void TComThread::WaitLoop(comm::OVERLAPPED& overlapped, comm::DWORD& mask) {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  const comm::HANDLE handles[2] = {StopSignal, overlapped.hEvent};
  for (;;) {
    mask = 0;
    // Judged by the completion below whether it completed, failed or pends.
    device.WaitCommEvent(port, &mask, &overlapped);
    const comm::DWORD which = comm::WaitForMultipleObjects(2, handles, false, comm::INFINITE);
    if (which != comm::WAIT_OBJECT_0 + 1) return;
    comm::DWORD transferred = 0;
    if (device.GetOverlappedResult(port, &overlapped, &transferred, false)) {
      PendingEvents = CommMaskToEvents(mask);
      DispatchEvents();
    }
  }
}

void TComThread::DispatchEvents() {
  switch (OwnerPort.SyncMethod()) {
    case smThreadSync:
      Synchronize([this] { DeliverEvents(); });
      break;
    case smWindowSync:
      SendEventsToWindow();
      break;
    case smNone:
      DeliverEvents();
      break;
  }
}

void TComThread::DeliverEvents() {
  for (auto [event, bit] : kDeliveryOrder) {
    if (!PendingEvents.Contains(event)) continue;
    switch (event) {
      case evError: OwnerPort.HandleError(); break;
      case evRxChar: OwnerPort.HandleRxChar(); break;
      case evTxEmpty: OwnerPort.HandleTxEmpty(); break;
      case evBreak: OwnerPort.HandleBreak(); break;
      case evRing: OwnerPort.HandleRing(); break;
      case evCTS: OwnerPort.HandleCTSChange(); break;
      case evDSR: OwnerPort.HandleDSRChange(); break;
      case evRxFlag: OwnerPort.HandleRxFlag(); break;
      case evRLSD: OwnerPort.HandleRLSDChange(); break;
      case evRx80Full: OwnerPort.HandleRx80Full(); break;
    }
  }
}

void TComThread::SendEventsToWindow() {
  for (auto [event, bit] : kDeliveryOrder)
    if (PendingEvents.Contains(event)) OwnerPort.eventWindow_->SendMessage(kComEventMessage, bit, 0);
}

}  // namespace serial
