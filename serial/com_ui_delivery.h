// The delivery of a port's events on the UI thread (smThreadSync and
// smWindowSync), the one road from a device event to a handler there: the UI
// queue watches the device's event notice, and each time it turns readable
// this takes the events and runs their handlers, with no thread between.
// smThreadSync runs a set's handlers at once, and the sets the handlers made
// ready after it (a write's transmit-empty), up to eight a turn; smWindowSync
// runs one handler a turn of the UI queue, in the delivery order, the next
// set only after the last of them. Stage by stage: platform/comm/README.md,
// "How a byte travels from the tty to a handler".
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "com_types.h"
#include "comm/device_api.h"
#include "toolkit/ui_queue.h"

namespace serial {

class TCustomComPort;

class TComUiDelivery : public std::enable_shared_from_this<TComUiDelivery> {
 public:
  // Sets the device's event mask from the port's Events, so that events from
  // now on are recorded, and starts watching at the UI queue's next turn: a
  // port opened and closed in one turn of the UI thread (a probe) opens no
  // notice and costs nothing more.
  static std::shared_ptr<TComUiDelivery> Start(TCustomComPort& port, toolkit::UiQueue& ui);
  ~TComUiDelivery();
  TComUiDelivery(const TComUiDelivery&) = delete;
  TComUiDelivery& operator=(const TComUiDelivery&) = delete;

  // The port closes. On the UI thread, what the device holds for the
  // handlers is delivered first (Connected still true); inside one of this
  // port's deliveries (a handler closes its port) the rest of it is dropped
  // instead. Then the watch ends, the event mask is cleared and both driver
  // queues purged. Another thread waits for a delivery under way.
  void Stop();

 private:
  class PendingWatches;
  TComUiDelivery(TCustomComPort& port, toolkit::UiQueue& ui);

  // UI thread, at the queue's turn: opens the notice and watches it.
  void Watch();
  // UI thread: the notice is readable.
  void OnNotice();
  // smThreadSync: delivers `events` and what follows, the notice held; a
  // handler's exception, to be shown once the delivery is over.
  std::exception_ptr DeliverHeld(TComEvents events);
  // smThreadSync: `events`, then the sets ready at once after them, up to a
  // turn's worth; the rest leave the notice readable. False once the port
  // closed under a handler or the device refused.
  bool DeliverSets(TComEvents events);
  // smWindowSync: the next event of `oneByOne_`, at its own turn of the queue.
  void PostNextEvent();
  void HandleNextEvent();
  // At a close on the UI thread: what is recorded and not yet delivered.
  void DeliverPending();
  void EndWatch();
  void EndWaiting();

  TCustomComPort& port_;
  toolkit::UiQueue& ui_;
  comm::DeviceApi& device_;
  const comm::HANDLE handle_;
  const bool oneEventATurn_;  // smWindowSync
  // Set once the port closes: nothing of it is touched after.
  std::atomic<bool> stopped_{false};
  // Held by the UI thread while it delivers or starts the watch, so that a
  // close on another thread waits for it.
  std::mutex delivering_;

  // UI thread only.
  int notice_ = -1;
  bool inDelivery_ = false;
  comm::DWORD oneByOne_ = 0;  // smWindowSync: the set's events still to hand
};

}  // namespace serial
