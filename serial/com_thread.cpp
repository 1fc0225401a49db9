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
    : TThread(true),
      OwnerPort(APort),
      StopSignal(comm::CreateEvent(true, false)),
      HandOverEnd(comm::CreateEvent(true, false)) {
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
  comm::CloseHandle(HandOverEnd);
}

void TComThread::SignalStop() {
  Terminate();
  comm::SetEvent(StopSignal);
}

void TComThread::Execute() {
  Overlapped.hEvent = comm::CreateEvent(true, true);
  std::exception_ptr failure;
  try {
    WaitLoop();
    comm::DeviceApi& device = OwnerPort.Device();
    // Clearing the mask also completes the wait still outstanding.
    device.SetCommMask(OwnerPort.Handle(), 0);
    device.PurgeComm(OwnerPort.Handle(), comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
  } catch (...) {
    failure = std::current_exception();
  }
  comm::CloseHandle(Overlapped.hEvent);
  // A handler's exception ends the thread; the user learns why the port went
  // quiet. The port stays open without event delivery. The exception moves to
  // the UI thread whole, so this thread keeps no share of it.
  if (failure) Ui().Post([failure = std::move(failure)] { toolkit::ShowException(failure); });
}

TComThread::WaitStart TComThread::StartWait() {
  Mask = 0;
  if (OwnerPort.Device().WaitCommEvent(OwnerPort.Handle(), &Mask, &Overlapped)) return WaitStart::kCompleted;
  return comm::GetLastError() == comm::ERROR_IO_PENDING ? WaitStart::kPending : WaitStart::kFailed;
}

void TComThread::WaitLoop() {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  const comm::HANDLE handles[2] = {StopSignal, Overlapped.hEvent};
  bool handedOver = false;
  bool streaming = false;  // the last hand-over ended with events still ready
  // Stopped before it began (a port closed at once): no wait to start.
  if (Terminated()) return;
  for (;;) {
    const WaitStart start = handedOver ? AwaitHandOver(streaming) : StartWait();
    handedOver = false;
    if (start == WaitStart::kStopped) return;
    if (start == WaitStart::kFailed) {
      // A device that refuses the wait reports nothing; asking again would spin.
      comm::WaitForSingleObject(StopSignal, comm::INFINITE);
      return;
    }
    if (start == WaitStart::kPending &&
        comm::WaitForMultipleObjects(2, handles, false, comm::INFINITE) != comm::WAIT_OBJECT_0 + 1)
      return;
    comm::DWORD transferred = 0;
    if (!device.GetOverlappedResult(port, &Overlapped, &transferred, false)) continue;
    PendingEvents = CommMaskToEvents(Mask);
    if (OwnerPort.SyncMethod() == smThreadSync) {
      HandOverEvents();
      handedOver = true;
    } else {
      DispatchEvents();
    }
  }
}

void TComThread::HandOverEvents() {
  // No wait is pending: only the end of this hand-over sets either event.
  comm::ResetEvent(Overlapped.hEvent);
  comm::ResetEvent(HandOverEnd);
  handOverDone_.store(false);
  Ui().Post([this] { DeliverHandedOver(); });
}

// On the UI thread. Events ready at once (a handler that writes makes the
// transmit-empty event ready) go out in the same hand-over: each costs two
// thread switches. Bounded, so that the UI thread gets back to its own events.
void TComThread::DeliverHandedOver() {
  WaitStart start = WaitStart::kFailed;
  int inputSets = 0;  // sets with received bytes: more than one is a stream
  try {
    comm::DeviceApi& device = OwnerPort.Device();
    // The set handed over is delivered even while the port closes.
    for (int delivered = 0; delivered < kDeliveriesPerHandOver; ++delivered) {
      comm::DWORD ready = 0;
      if (delivered > 0) {
        if (Terminated()) break;
        if (!device.TakeCommEvents(OwnerPort.Handle(), &ready) || ready == 0) break;
        PendingEvents = CommMaskToEvents(ready);
      }
      if (PendingEvents.Contains(evRxChar)) ++inputSets;
      DeliverEvents();
    }
    if (!Terminated()) start = StartWait();
  } catch (...) {
    handOverFailure_ = std::current_exception();
  }
  handOverStart_ = start;
  handOverStreamed_ = start == WaitStart::kCompleted || inputSets > 1;
  // A started wait sets its event when it ends; without one, set it here.
  if (start == WaitStart::kFailed) comm::SetEvent(Overlapped.hEvent);
  comm::SetEvent(HandOverEnd);
  handOverDone_.store(true);
  handOverDone_.notify_one();
}

// `streaming` tells how the previous hand-over ended, and then how this one did.
TComThread::WaitStart TComThread::AwaitHandOver(bool& streaming) {
  const bool waitedForEnd = streaming;
  const comm::HANDLE handles[2] = {StopSignal, waitedForEnd ? HandOverEnd : Overlapped.hEvent};
  const bool stopped = comm::WaitForMultipleObjects(2, handles, false, comm::INFINITE) != comm::WAIT_OBJECT_0 + 1;
  // The UI thread may still be returning from the call.
  handOverDone_.wait(false);
  streaming = handOverStreamed_;
  if (handOverFailure_) std::rethrow_exception(std::exchange(handOverFailure_, nullptr));
  if (stopped) return WaitStart::kStopped;
  // Waited for the wait's event, which has been set: the wait has ended.
  if (!waitedForEnd && handOverStart_ == WaitStart::kPending) return WaitStart::kCompleted;
  return handOverStart_;
}

void TComThread::DispatchEvents() {
  if (OwnerPort.SyncMethod() == smWindowSync) {
    SendEventsToWindow();
  } else {
    DeliverEvents();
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
