#include "com_thread.h"

#include <exception>
#include <utility>

#include "com_event_order.h"
#include "com_port.h"
#include "toolkit/exception_display.h"

namespace serial {

TComThread::TComThread(TCustomComPort& APort)
    : TThread(true), OwnerPort(APort), stop_(comm::CreateEvent(true, false)) {
  overlapped_.hEvent = comm::CreateEvent(true, true);
  SetPriority(OwnerPort.EventThreadPriority());
  // The mask is taken once here; a failure shows as a thread that reports nothing.
  OwnerPort.Device().SetCommMask(OwnerPort.Handle(), EventsToCommMask(OwnerPort.Events()));
  Start();
}

TComThread::~TComThread() {
  SignalStop();
  WaitFor();
  comm::CloseHandle(overlapped_.hEvent);
  comm::CloseHandle(stop_);
}

void TComThread::EndWaiting() {
  // Clearing the mask also completes the wait still outstanding.
  OwnerPort.Device().SetCommMask(OwnerPort.Handle(), 0);
  OwnerPort.Device().PurgeComm(OwnerPort.Handle(), comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
}

void TComThread::SignalStop() {
  Terminate();
  comm::SetEvent(stop_);
}

void TComThread::Execute() {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  // From here on this thread moves the device whenever it waits; should the
  // layer refuse, its service thread does (one thread hop more).
  device.AttachCommPumper(port);
  std::exception_ptr failure;
  try {
    while (std::optional<TComEvents> events = NextEvents()) {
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

std::optional<TComEvents> TComThread::NextEvents() {
  comm::DeviceApi& device = OwnerPort.Device();
  const comm::HANDLE port = OwnerPort.Handle();
  for (;;) {
    // Stopped before a wait began (a port closed at once): none to start.
    if (Terminated()) return std::nullopt;
    mask_ = 0;
    if (!device.WaitCommEvent(port, &mask_, &overlapped_)) {
      if (comm::GetLastError() != comm::ERROR_IO_PENDING) {
        // A device that refuses the wait reports nothing; asking again would spin.
        comm::WaitForSingleObject(stop_, comm::INFINITE);
        return std::nullopt;
      }
      const comm::HANDLE handles[2] = {stop_, overlapped_.hEvent};
      if (comm::WaitForMultipleObjects(2, handles, false, comm::INFINITE) != comm::WAIT_OBJECT_0 + 1)
        return std::nullopt;
    }
    comm::DWORD transferred = 0;
    // A wait whose outcome cannot be fetched delivers nothing; the next one starts.
    if (device.GetOverlappedResult(port, &overlapped_, &transferred, false)) return CommMaskToEvents(mask_);
  }
}

void TComThread::DispatchEvents() { DeliverComEvents(OwnerPort, PendingEvents, nullptr); }

}  // namespace serial
