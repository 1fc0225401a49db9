// The event thread of an open port: the pumper of its device for the port's
// whole life (it moves the device whenever it waits, through hand-overs and
// handlers alike), it waits with no time-out for a device event or the stop
// signal and hands each completed set of events to the port's handling
// operations as its SyncMethod says.
#pragma once

#include <memory>

#include "com_event_wait.h"
#include "com_types.h"
#include "comm/comm.h"
#include "toolkit/thread.h"

namespace serial {

class TCustomComPort;

class TComThread : public toolkit::TThread {
 public:
  // Sets the device's event mask from the port's Events, so that events from
  // now on end the first wait at once, and starts waiting: now, or with
  // `startSoon` at the UI queue's next turn (TComThreadStarts), so that a
  // port opened and closed in one go of the UI thread (a probe) starts and
  // stops no thread.
  TComThread(TCustomComPort& APort, bool startSoon);
  // Stops the wait loop and waits for the thread, serving its deliveries. On
  // the UI thread inside one of its deliveries (a handler closes the port),
  // that delivery is abandoned instead of awaited.
  ~TComThread() override;

  void SignalStop();
  // Starts the wait loop unless it started already or was stopped.
  void StartWaiting();

 protected:
  void Execute() override;

 private:
  // smThreadSync: handed over to the UI thread, which starts the next wait
  // itself; smWindowSync and smNone: delivered before this thread waits again.
  void DispatchEvents();
  // Clears the event mask and purges, as the wait loop ends.
  void EndWaiting();
  void SendEventsToWindow();

  TCustomComPort& OwnerPort;
  // The wait record, its events and the hand-over. Shared with a delivery
  // on its way: an abandoned one outlives the thread.
  std::shared_ptr<TComEventWait> EventWait;
  TComEvents PendingEvents;
};

// Calls the handling operation of each of `events`, in the delivery order.
// With `wait`, stops (returning false) once a handler has abandoned its
// hand-over: the port may then be closed and the thread gone.
bool DeliverComEvents(TCustomComPort& port, TComEvents events, const TComEventWait* wait);

}  // namespace serial
