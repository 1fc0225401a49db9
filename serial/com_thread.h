// The event thread of an open port: waits, with no time-out, for a device
// event or the stop signal, and hands each completed set of events to the
// port's handling operations as its SyncMethod says.
#pragma once

#include "com_types.h"
#include "comm/comm.h"
#include "toolkit/thread.h"

namespace serial {

class TCustomComPort;

class TComThread : public toolkit::TThread {
 public:
  // Sets the device's event mask from the port's Events and starts waiting.
  explicit TComThread(TCustomComPort& APort);
  // Stops the wait loop and waits for the thread, serving its deliveries.
  ~TComThread() override;

  void SignalStop();

 protected:
  void Execute() override;

 private:
  void WaitLoop(comm::OVERLAPPED& overlapped, comm::DWORD& mask);
  void DispatchEvents();
  void DeliverEvents();
  void SendEventsToWindow();

  TCustomComPort& OwnerPort;
  comm::HANDLE StopSignal;
  TComEvents PendingEvents;
};

}  // namespace serial
