// A port's event wait, through every stage of it: the one owner of the wait
// record (OVERLAPPED and mask), of the events that end each stage, and of the
// hand-over of a completed set to the UI thread (smThreadSync), whose end
// starts the next wait there. Stage by stage, with who holds the record:
// platform/comm/README.md, "The event wait and its hand-over".
//
//   kOnEventThread --HandOver()--> kQueued --Deliver()--> kDelivering <--notice-- kWatchedByUi
//         ^                           ^                       |   |                     ^
//         |                           +-- sets still ready ---+   +---------------------+
//         +----- Next() takes the outcome <-- kHandedBack <---+  (the UI can watch the device)
//   kDelivering --Stop() from a handler on the delivering thread--> kAbandoned
//   kWatchedByUi --Stop()--> kHandedBack
//
// While handed over, the event thread sleeps (pumping its device) until the
// wait the UI thread started ends, so leaving a delivery wakes nobody (the
// wait started wakes the event thread's poll once, to watch the tty again);
// a delivery that started no wait wakes it through an event of its own.
// Where the UI queue can watch the device's event notice (a device with a
// descriptor), a delivery starts no wait at all: the UI thread keeps the
// events, and the notice brings it the next ones with no thread between.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "com_types.h"
#include "comm/device_api.h"
#include "toolkit/ui_queue.h"

namespace serial {

class TComEventWait : public std::enable_shared_from_this<TComEventWait> {
 public:
  // Delivers one set on the UI thread; false once the hand-over was abandoned
  // under it (see Abandoned).
  using Delivery = std::function<bool(TComEvents, const TComEventWait&)>;

  TComEventWait(comm::DeviceApi& device, comm::HANDLE port);
  ~TComEventWait();
  TComEventWait(const TComEventWait&) = delete;
  TComEventWait& operator=(const TComEventWait&) = delete;

  // Event thread: the next set of device events. Starts a wait unless the UI
  // thread started it at the end of a hand-over, and waits (pumping the
  // device) for its end or for Stop(). Nothing once stopped, or once the
  // device refused a wait (then only after Stop()). A handler's exception
  // from the last hand-over is raised here.
  std::optional<TComEvents> Next();
  // Event thread, smThreadSync: `events` go to the UI thread, where
  // `deliver` runs for them and for the sets ready at once after them (a
  // handler that writes makes the transmit-empty event ready: each
  // hand-over costs two thread switches), eight sets a turn of the UI
  // queue; then the UI thread starts the next wait, which the next Next()
  // waits for, or keeps the events and watches the device itself, and the
  // next Next() waits for Stop().
  void HandOver(toolkit::UiQueue& ui, TComEvents events, Delivery deliver);

  // Any thread: Next() ends. On the UI thread inside this object's delivery
  // (a handler closes the port), also abandons that delivery.
  void Stop();
  // For a delivery, after each handler: true once abandoned; the port may
  // then be closed and the event thread gone.
  bool Abandoned() const;

 private:
  enum class Stage { kOnEventThread, kQueued, kDelivering, kHandedBack, kAbandoned, kWatchedByUi };
  enum class Start { kCompleted, kPending, kFailed };

  Start StartWait();
  // Event thread: until the wait ends (true) or the thread is to end (false).
  bool AwaitWait();
  // Until the wait's event, a delivery that started none (true), or Stop() (false).
  bool AwaitEnd();
  // Until Stop(); false.
  bool AwaitStop();
  // Event thread, after a hand-over: waits until the UI thread has left the
  // delivery; how the wait was started there, or nothing once abandoned.
  std::optional<Start> TakeHandedBack();
  // After the stage became kHandedBack: lets the event thread take it (it
  // sleeps on the wait's event, which a wait never started cannot set).
  void WakeForHandBack(Start start);
  // Queues the delivery of `events` (and those ready after them) on `ui`.
  void Post(toolkit::UiQueue& ui, TComEvents events, Delivery deliver);
  void Deliver(toolkit::UiQueue& ui, TComEvents events, Delivery deliver);
  // The handed-over set, then the sets ready at once, up to a turn's worth;
  // `more`: a set taken beyond that, still to deliver. False once abandoned.
  bool DeliverReady(TComEvents events, const Delivery& deliver, std::optional<TComEvents>& more);
  // UI thread, at the end of a delivery: whether the UI queue watches the
  // device's event notice (asked for once).
  bool WatchedByUi(toolkit::UiQueue& ui, const Delivery& deliver);
  // UI thread: the notice is readable.
  void OnNotice();
  // UI thread: the notice is watched no more.
  void EndWatch();

  comm::DeviceApi& device_;
  const comm::HANDLE port_;
  // The wait record: written by the device while a wait is pending.
  comm::OVERLAPPED overlapped_{};  // its hEvent: the device ended the wait
  comm::DWORD mask_ = 0;
  const comm::HANDLE stop_;        // Stop() was called
  const comm::HANDLE notStarted_;  // a delivery ended without starting a wait
  const comm::HANDLE left_;        // the UI thread left (or abandoned) the delivery
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  Stage stage_ = Stage::kOnEventThread;
  std::thread::id deliverer_;
  Start handedBack_ = Start::kFailed;
  std::exception_ptr failure_;

  // The event notice and what its watch delivers with; UI thread only.
  int notice_ = -1;
  bool noticeAsked_ = false;
  toolkit::UiQueue* watchingUi_ = nullptr;
  Delivery watchDelivery_;
};

}  // namespace serial
