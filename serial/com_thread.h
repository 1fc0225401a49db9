// The event thread of an open port: the pumper of its device for the port's
// whole life (it moves the device whenever it waits, through hand-overs and
// handlers alike), it waits with no time-out for a device event or the stop
// signal and hands each completed set of events to the port's handling
// operations as its SyncMethod says.
#pragma once

#include <memory>

#include "com_hand_over.h"
#include "com_types.h"
#include "comm/comm.h"
#include "toolkit/thread.h"

namespace serial {

class TCustomComPort;

class TComThread : public toolkit::TThread {
 public:
  // Sets the device's event mask from the port's Events and starts waiting.
  explicit TComThread(TCustomComPort& APort);
  // Stops the wait loop and waits for the thread, serving its deliveries. On
  // the UI thread inside one of its deliveries (a handler closes the port),
  // that delivery is abandoned instead of awaited.
  ~TComThread() override;

  void SignalStop();

 protected:
  void Execute() override;

 private:
  // Event sets one hand-over to the UI thread may deliver.
  static constexpr int kDeliveriesPerHandOver = 8;

  TWaitStart StartWait();
  void WaitLoop();
  // smThreadSync, on the UI thread: delivers, then starts the next wait itself.
  TWaitStart DeliverHandedOver(const THandOver& handOver);
  // smWindowSync and smNone: delivered before this thread waits again.
  void DispatchEvents();
  void SendEventsToWindow();

  TCustomComPort& OwnerPort;
  comm::HANDLE StopSignal;
  std::shared_ptr<THandOver> EventHandOver = std::make_shared<THandOver>();
  TComEvents PendingEvents;
  // The event wait's record. Written by the device when a wait completes, so
  // it lives as long as the thread: clearing the mask at the end completes
  // the wait still pending.
  comm::OVERLAPPED Overlapped{};
  comm::DWORD Mask = 0;
};

// Calls the handling operation of each of `events`, in the delivery order.
// With `handOver`, stops (returning false) once a handler has abandoned it:
// the port may then be closed and the thread gone.
bool DeliverComEvents(TCustomComPort& port, TComEvents events, const THandOver* handOver);

}  // namespace serial
