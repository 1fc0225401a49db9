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
  EventHandOver->Abandon();
  Terminate();
  comm::SetEvent(StopSignal);
}

void TComThread::Execute() {
  Overlapped.hEvent = comm::CreateEvent(true, true);
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  // From here on this thread moves the device whenever it waits; should the
  // layer refuse, its service thread does (one thread hop more).
  device.AttachCommPumper(port);
  std::exception_ptr failure;
  try {
    WaitLoop();
    // Clearing the mask also completes the wait still outstanding.
    device.SetCommMask(port, 0);
    device.PurgeComm(port, comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
  } catch (...) {
    failure = std::current_exception();
  }
  device.DetachCommPumper(port);
  comm::CloseHandle(Overlapped.hEvent);
  // A handler's exception ends the thread; the user learns why the port went
  // quiet. The port stays open without event delivery. The exception moves to
  // the UI thread whole, so this thread keeps no share of it.
  if (failure) Ui().Post([failure = std::move(failure)] { toolkit::ShowException(failure); });
}

TWaitStart TComThread::StartWait() {
  Mask = 0;
  if (OwnerPort.Device().WaitCommEvent(OwnerPort.Handle(), &Mask, &Overlapped)) return TWaitStart::kCompleted;
  return comm::GetLastError() == comm::ERROR_IO_PENDING ? TWaitStart::kPending : TWaitStart::kFailed;
}

void TComThread::WaitLoop() {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  const comm::HANDLE handles[2] = {StopSignal, Overlapped.hEvent};
  bool handedOver = false;
  // Stopped before it began (a port closed at once): no wait to start.
  if (Terminated()) return;
  for (;;) {
    TWaitStart start = TWaitStart::kPending;
    if (!handedOver) start = StartWait();
    if (start == TWaitStart::kFailed) {
      // A device that refuses the wait reports nothing; asking again would spin.
      comm::WaitForSingleObject(StopSignal, comm::INFINITE);
      return;
    }
    if (start == TWaitStart::kPending) {
      const bool stopped = comm::WaitForMultipleObjects(2, handles, false, comm::INFINITE) != comm::WAIT_OBJECT_0 + 1;
      if (handedOver) {
        // The wait's event is set once the wait the UI thread started has
        // ended (or it started none); the UI thread may still be returning.
        handedOver = false;
        const TWaitStart handedBack = EventHandOver->End();
        if (stopped || handedBack == TWaitStart::kStopped) return;
        if (handedBack == TWaitStart::kFailed) {
          // Refused, or not started because the thread is stopping.
          comm::WaitForSingleObject(StopSignal, comm::INFINITE);
          return;
        }
      } else if (stopped) {
        return;
      }
    }
    comm::DWORD transferred = 0;
    if (!device.GetOverlappedResult(port, &Overlapped, &transferred, false)) continue;
    PendingEvents = CommMaskToEvents(Mask);
    if (OwnerPort.SyncMethod() == smThreadSync) {
      EventHandOver->Begin(Ui(), Overlapped.hEvent, [this](const THandOver& h) { return DeliverHandedOver(h); });
      handedOver = true;
    } else {
      DispatchEvents();
    }
  }
}

// On the UI thread. Events ready at once (a handler that writes makes the
// transmit-empty event ready) go out in the same hand-over: each costs two
// thread switches. Bounded, so that the UI thread gets back to its own events.
TWaitStart TComThread::DeliverHandedOver(const THandOver& handOver) {
  TCustomComPort& port = OwnerPort;
  comm::DeviceApi& device = port.Device();
  // The set handed over is delivered even while the port closes.
  for (int delivered = 0; delivered < kDeliveriesPerHandOver; ++delivered) {
    TComEvents events = PendingEvents;
    if (delivered > 0) {
      comm::DWORD ready = 0;
      if (Terminated()) break;
      if (!device.TakeCommEvents(port.Handle(), &ready) || ready == 0) break;
      events = CommMaskToEvents(ready);
    }
    // Abandoned: the thread may be gone; touch nothing of it.
    if (!DeliverComEvents(port, events, &handOver)) return TWaitStart::kStopped;
  }
  return Terminated() ? TWaitStart::kFailed : StartWait();
}

void TComThread::DispatchEvents() {
  if (OwnerPort.SyncMethod() == smWindowSync) {
    SendEventsToWindow();
  } else {
    DeliverComEvents(OwnerPort, PendingEvents, nullptr);
  }
}

bool DeliverComEvents(TCustomComPort& port, TComEvents events, const THandOver* handOver) {
  for (auto [event, bit] : kDeliveryOrder) {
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
    if (handOver && handOver->Abandoned()) return false;
  }
  return true;
}

void TComThread::SendEventsToWindow() {
  for (auto [event, bit] : kDeliveryOrder)
    if (PendingEvents.Contains(event)) OwnerPort.eventWindow_->SendMessage(kComEventMessage, bit, 0);
}

}  // namespace serial
