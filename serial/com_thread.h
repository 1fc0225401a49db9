// The event thread of a port whose handlers run on it (SyncMethod smNone):
// the pumper of its device for the port's whole life (it moves the device
// whenever it waits, handlers included), it waits with no time-out for a
// device event or the stop signal and runs the handlers of each completed
// set itself. Under smThreadSync and smWindowSync no such thread runs: the
// UI thread takes the events from the device's notice (com_ui_delivery.h).
#pragma once

#include <optional>

#include "com_types.h"
#include "comm/comm.h"
#include "toolkit/thread.h"

namespace serial {

class TCustomComPort;

class TComThread : public toolkit::TThread {
 public:
  // Sets the device's event mask from the port's Events, so that events from
  // now on end the first wait at once, and starts waiting.
  explicit TComThread(TCustomComPort& APort);
  // Stops the wait loop and waits for the thread.
  ~TComThread() override;

  void SignalStop();

 protected:
  void Execute() override;

 private:
  // Starts a wait and sleeps (pumping the device) until it ends: its events,
  // or nothing once stopped. A device that refuses the wait reports nothing
  // more: then only after the stop.
  std::optional<TComEvents> NextEvents();
  // Runs the handlers of PendingEvents here, in the delivery order.
  void DispatchEvents();
  // Clears the event mask and purges, as the wait loop ends.
  void EndWaiting();

  TCustomComPort& OwnerPort;
  // The wait record: written by the device while a wait is pending.
  comm::OVERLAPPED overlapped_{};  // its hEvent: the device ended the wait
  comm::DWORD mask_ = 0;
  const comm::HANDLE stop_;  // SignalStop() was called
  TComEvents PendingEvents;
};

}  // namespace serial
