#include "com_thread.h"

#include <utility>

#include "com_event_bits.h"
#include "com_thread_starts.h"
#include "com_window_sync_delivery.h"
#include "com_port.h"
#include "toolkit/exception_display.h"

namespace serial {

TComThread::TComThread(TCustomComPort& APort, bool startSoon)
    : TThread(true),
      OwnerPort(APort),
      EventWait(std::make_shared<TComEventWait>(APort.Device(), APort.Handle())) {
  SetPriority(OwnerPort.EventThreadPriority());
  // The mask is taken once here; a failure shows as a thread that reports nothing.
  OwnerPort.Device().SetCommMask(OwnerPort.Handle(), EventsToCommMask(OwnerPort.Events()));
  if (startSoon)
    TComThreadStarts::Instance().Add(*this);
  else
    Start();
}

TComThread::~TComThread() {
  SignalStop();
  // Taken off the waiting starts first: a start under way (under the same
  // lock) has finished then, and none comes after the stop.
  TComThreadStarts::Instance().Remove(*this);
  if (!Started()) {
    EndWaiting();  // what the loop does on its way out, for a loop that never ran
    return;
  }
  WaitFor();
}

void TComThread::EndWaiting() {
  // Clearing the mask also completes the wait still outstanding.
  OwnerPort.Device().SetCommMask(OwnerPort.Handle(), 0);
  OwnerPort.Device().PurgeComm(OwnerPort.Handle(), comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
}

void TComThread::StartWaiting() {
  if (!Terminated()) Start();
}

void TComThread::SignalStop() {
  Terminate();
  EventWait->Stop();
}

void TComThread::Execute() {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  // From here on this thread moves the device whenever it waits; should the
  // layer refuse, its service thread does (one thread hop more).
  device.AttachCommPumper(port);
  std::exception_ptr failure;
  try {
    while (std::optional<TComEvents> events = EventWait->Next()) {
      PendingEvents = *events;
      DispatchEvents();
    }
    EndWaiting();
  } catch (...) {
    failure = std::current_exception();
  }
  device.DetachCommPumper(port);
  // A handler's exception ends the thread; the user learns why the port went
  // quiet. The port stays open without event delivery. The exception moves to
  // the UI thread whole, so this thread keeps no share of it.
  if (failure) Ui().Post([failure = std::move(failure)] { toolkit::ShowException(failure); });
}

void TComThread::DispatchEvents() {
  switch (OwnerPort.SyncMethod()) {
    case smThreadSync:
      EventWait->HandOver(Ui(), PendingEvents, [&port = OwnerPort](TComEvents events, const TComEventWait& wait) {
        return DeliverComEvents(port, events, &wait);
      });
      break;
    case smWindowSync:
      SendEventsToWindow();
      break;
    case smNone:
      DeliverComEvents(OwnerPort, PendingEvents, nullptr);
      break;
  }
}

bool DeliverComEvents(TCustomComPort& port, TComEvents events, const TComEventWait* wait) {
  for (auto [event, bit] : kComEventBits) {
    if (!events.Contains(event)) continue;
    switch (event) {
      case evError: port.HandleError(); break;
      case evRxChar: port.HandleRxChar(); break;
      case evTxEmpty: port.HandleTxEmpty(); break;
      case evBreak: port.HandleBreak(); break;
      case evRing: port.HandleRing(); break;
      case evCTS: port.HandleCTSChange(); break;
      case evDSR: port.HandleDSRChange(); break;
      case evRxFlag: port.HandleRxFlag(); break;
      case evRLSD: port.HandleRLSDChange(); break;
      case evRx80Full: port.HandleRx80Full(); break;
    }
    if (wait && wait->Abandoned()) return false;
  }
  return true;
}

void TComThread::SendEventsToWindow() {
  for (auto [event, bit] : kComEventBits)
    if (PendingEvents.Contains(event)) OwnerPort.windowSyncDelivery_->SendMessage(kComEventMessage, bit, 0);
}

}  // namespace serial
