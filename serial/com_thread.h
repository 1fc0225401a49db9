// The event thread of an open port: waits, with no time-out, for a device
// event or the stop signal, and hands each completed set of events to the
// port's handling operations as its SyncMethod says.
#pragma once

#include <atomic>
#include <exception>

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
  enum class WaitStart { kCompleted, kPending, kFailed, kStopped };
  // Event sets one hand-over to the UI thread may deliver.
  static constexpr int kDeliveriesPerHandOver = 8;

  WaitStart StartWait();
  void WaitLoop();
  // smThreadSync: the UI thread delivers, then starts the next wait itself.
  void HandOverEvents();
  void DeliverHandedOver();
  WaitStart AwaitHandOver(bool& streaming);
  // smWindowSync and smNone: delivered before this thread waits again.
  void DispatchEvents();
  void DeliverEvents();
  void SendEventsToWindow();

  TCustomComPort& OwnerPort;
  comm::HANDLE StopSignal;
  comm::HANDLE HandOverEnd;  // set when the UI thread has delivered a hand-over
  TComEvents PendingEvents;
  // The event wait's record. Written by the device when a wait completes, so
  // it lives as long as the thread: clearing the mask at the end completes
  // the wait still pending.
  comm::OVERLAPPED Overlapped{};
  comm::DWORD Mask = 0;
  // The hand-over in progress: set when the UI thread has returned from it,
  // with how the wait it started went, or what a handler raised.
  std::atomic<bool> handOverDone_{true};
  WaitStart handOverStart_ = WaitStart::kFailed;
  std::exception_ptr handOverFailure_;
  bool handOverStreamed_ = false;  // it ended with events still ready
};

}  // namespace serial
