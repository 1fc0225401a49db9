// One set of device events handed from the event thread to the UI thread
// (smThreadSync), and the event wait handed back. Its stages:
//
//     event thread                              UI thread
//     Begin()                                   Deliver()
//   kIdle ---------> kQueued --- (queue) ---> kDelivering ------------------> kIdle
//     the event thread owns     handlers run; the events ready at   sets `ended`;
//     the wait record           once follow; the next wait starts   sets the wait's
//                                                                   event if none
//                                                                   was started
//   kDelivering --- the port is closed from inside a handler ---> kAbandoned
//     (Abandon(), on the UI thread itself): the event thread ends without
//     waiting for the delivery, which returns after that handler touching
//     nothing of the thread or its wait record.
//
// Meanwhile the event thread waits for the wait's event (set by the device
// when the wait the UI thread started ends), pumping its device; it looks at
// `ended` only after that, or after being told to stop, so the end of a
// delivery wakes nobody.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "comm/comm.h"
#include "toolkit/ui_queue.h"

namespace serial {

enum class TWaitStart { kCompleted, kPending, kFailed, kStopped };

class THandOver : public std::enable_shared_from_this<THandOver> {
 public:
  // Runs on the UI thread; returns how the next wait was started, or
  // kStopped when the hand-over was abandoned under it.
  using Delivery = std::function<TWaitStart(const THandOver&)>;

  THandOver();
  ~THandOver();
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  // Event thread: posts `delivery`. `waitEvent` is the event wait's event,
  // reset here, set by the device or by the end of a delivery that started
  // no wait.
  void Begin(toolkit::UiQueue& ui, comm::HANDLE waitEvent, Delivery delivery);
  // Event thread, after its wait's event or its stop signal: waits (pumping)
  // until the UI thread has left the delivery, then takes its outcome.
  // kStopped when it was abandoned; a handler's exception is raised here.
  TWaitStart End();

  // Called where the event thread is told to stop: on the UI thread inside
  // a delivery, abandons it.
  void Abandon();
  // For the delivery, after each handler: true once abandoned.
  bool Abandoned() const;

 private:
  enum class Stage { kIdle, kQueued, kDelivering, kAbandoned };
  void Deliver(const Delivery& delivery);

  mutable std::mutex mutex_;
  Stage stage_ = Stage::kIdle;
  std::thread::id deliverer_;
  comm::HANDLE ended_;
  comm::HANDLE waitEvent_ = 0;
  TWaitStart start_ = TWaitStart::kFailed;
  std::exception_ptr failure_;
};

}  // namespace serial
