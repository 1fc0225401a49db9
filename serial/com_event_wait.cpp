#include "com_event_wait.h"

#include <unistd.h>

#include <utility>

#include "toolkit/exception_display.h"

namespace serial {
namespace {

// Sets delivered in one turn of the UI queue: the UI thread then gets back
// to its own events.
constexpr int kSetsPerTurn = 8;

}  // namespace

TComEventWait::TComEventWait(comm::DeviceApi& device, comm::HANDLE port)
    : device_(device),
      port_(port),
      stop_(comm::CreateEvent(true, false)),
      notStarted_(comm::CreateEvent(true, false)),
      left_(comm::CreateEvent(true, true)) {
  overlapped_.hEvent = comm::CreateEvent(true, true);
}

TComEventWait::~TComEventWait() {
  for (comm::HANDLE event : {overlapped_.hEvent, stop_, notStarted_, left_}) comm::CloseHandle(event);
}

std::optional<TComEvents> TComEventWait::Next() {
  for (;;) {
    if (!AwaitWait()) return std::nullopt;
    comm::DWORD transferred = 0;
    // A wait whose outcome cannot be fetched delivers nothing; the next one starts.
    if (device_.GetOverlappedResult(port_, &overlapped_, &transferred, false)) return CommMaskToEvents(mask_);
  }
}

bool TComEventWait::AwaitWait() {
  bool handedOver;
  {
    std::lock_guard lock(mutex_);
    handedOver = stage_ != Stage::kOnEventThread;
  }
  if (handedOver) {
    const bool ended = AwaitEnd();
    const std::optional<Start> handedBack = TakeHandedBack();
    if (!ended || !handedBack) return false;
    // Refused there, or not started because the thread is stopping.
    return *handedBack == Start::kFailed ? AwaitStop() : true;
  }
  // Stopped before a wait began (a port closed at once): none to start.
  if (stopping_) return false;
  const Start start = StartWait();
  if (start == Start::kPending) return AwaitEnd();
  // A device that refuses the wait reports nothing; asking again would spin.
  return start == Start::kCompleted || AwaitStop();
}

bool TComEventWait::AwaitEnd() {
  const comm::HANDLE handles[3] = {stop_, overlapped_.hEvent, notStarted_};
  const comm::DWORD woke = comm::WaitForMultipleObjects(3, handles, false, comm::INFINITE);
  return woke == comm::WAIT_OBJECT_0 + 1 || woke == comm::WAIT_OBJECT_0 + 2;
}

bool TComEventWait::AwaitStop() {
  comm::WaitForSingleObject(stop_, comm::INFINITE);
  return false;
}

TComEventWait::Start TComEventWait::StartWait() {
  mask_ = 0;
  if (device_.WaitCommEvent(port_, &mask_, &overlapped_)) return Start::kCompleted;
  return comm::GetLastError() == comm::ERROR_IO_PENDING ? Start::kPending : Start::kFailed;
}

void TComEventWait::HandOver(toolkit::UiQueue& ui, TComEvents events, Delivery deliver) {
  {
    std::lock_guard lock(mutex_);
    stage_ = Stage::kQueued;
  }
  // No wait is pending: the device sets the wait's event again only once the
  // wait the UI thread starts has ended.
  comm::ResetEvent(overlapped_.hEvent);
  comm::ResetEvent(notStarted_);
  comm::ResetEvent(left_);
  Post(ui, events, std::move(deliver));
}

void TComEventWait::Post(toolkit::UiQueue& ui, TComEvents events, Delivery deliver) {
  // The call keeps this object: an abandoned delivery outlives the thread.
  ui.Post([self = shared_from_this(), &ui, events, deliver = std::move(deliver)]() mutable {
    self->Deliver(ui, events, std::move(deliver));
  });
}

void TComEventWait::Deliver(toolkit::UiQueue& ui, TComEvents events, Delivery deliver) {
  {
    std::lock_guard lock(mutex_);
    stage_ = Stage::kDelivering;
    deliverer_ = std::this_thread::get_id();
  }
  Start start = Start::kFailed;
  std::optional<TComEvents> more;
  std::exception_ptr failure;
  bool watched = false;
  // What the handlers raise on this thread is taken by this delivery: the
  // notice need not be written for it (two system calls a set saved).
  bool held = notice_ >= 0 && device_.HoldCommNotice(port_, true);
  try {
    // The set handed over is delivered even while the port closes.
    if (!DeliverReady(events, deliver, more)) {
      held = false;  // abandoned: the port closed, the device with it
    } else if (!stopping_ && !more) {
      watched = WatchedByUi(ui, deliver);
      if (!watched) start = StartWait();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Released before the watch resumes: what is still untaken then turns the notice readable.
  if (held) device_.HoldCommNotice(port_, false);
  if (failure) {
    more.reset();
    watched = false;
  }
  {
    std::lock_guard lock(mutex_);
    if (stage_ == Stage::kAbandoned) {
      // Nobody waits for the outcome any more: show what a handler raised.
      if (failure) toolkit::ShowException(failure);
      return;
    }
    // stopping_ is looked at again under the lock: a Stop() from another
    // thread before this found the stage still delivering and left the
    // hand-back to it.
    if (watched && !stopping_) {
      stage_ = Stage::kWatchedByUi;
    } else if (more) {
      stage_ = Stage::kQueued;
    } else {
      stage_ = Stage::kHandedBack;
      handedBack_ = start;
      failure_ = std::move(failure);
      watched = false;
    }
  }
  if (watched) {
    watchingUi_->PauseWatch(notice_, false);
    return;
  }
  if (more) {
    // Sets still coming after a full turn: the UI thread gets back to its
    // own events, then delivers the rest at its queue's next turn. The event
    // thread sleeps on; a wait started now would end at once and wake it
    // only to hand the same sets back.
    Post(ui, *more, std::move(deliver));
    return;
  }
  EndWatch();
  WakeForHandBack(start);
}

bool TComEventWait::WatchedByUi(toolkit::UiQueue& ui, const Delivery& deliver) {
  if (!noticeAsked_) {
    noticeAsked_ = true;
    int fd = -1;
    // A device without a descriptor (a virtual port) has no notice: its
    // events keep coming through the event thread's waits.
    if (ui.CanWatch() && device_.OpenCommEventNotice(port_, &fd)) {
      notice_ = fd;
      watchingUi_ = &ui;
      watchDelivery_ = deliver;
      ui.Watch(fd, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->OnNotice();
      });
    }
  }
  return notice_ >= 0;
}

void TComEventWait::OnNotice() {
  bool taken = false, ended = false;
  {
    std::lock_guard lock(mutex_);
    taken = stage_ == Stage::kWatchedByUi;
    if (taken) {
      stage_ = Stage::kDelivering;
      deliverer_ = std::this_thread::get_id();
    }
    ended = stage_ == Stage::kAbandoned || stopping_;
  }
  if (!taken) {
    // Readable while a delivery is under way (a handler's own loop): not
    // looked at until that delivery is over; after the end, never again.
    if (ended)
      EndWatch();
    else
      watchingUi_->PauseWatch(notice_, true);
    return;
  }
  comm::DWORD ready = 0;
  if (device_.TakeCommNotice(port_, &ready) && ready != 0) {
    Deliver(*watchingUi_, CommMaskToEvents(ready), watchDelivery_);
    return;
  }
  // Nothing to deliver (or the device refused): back to watching, unless
  // the port is closing meanwhile, whose Stop() left the hand-back to us.
  bool handBack = false;
  {
    std::lock_guard lock(mutex_);
    if (stage_ != Stage::kDelivering) return;
    handBack = stopping_;
    if (handBack) {
      stage_ = Stage::kHandedBack;
      handedBack_ = Start::kFailed;
    } else {
      stage_ = Stage::kWatchedByUi;
    }
  }
  if (!handBack) return;
  EndWatch();
  WakeForHandBack(Start::kFailed);
}

void TComEventWait::EndWatch() {
  if (notice_ < 0) return;
  watchingUi_->Unwatch(notice_);
  close(notice_);
  notice_ = -1;
  watchDelivery_ = nullptr;
}

bool TComEventWait::DeliverReady(TComEvents events, const Delivery& deliver, std::optional<TComEvents>& more) {
  for (int delivered = 0;; ++delivered) {
    if (delivered > 0) {
      comm::DWORD ready = 0;
      if (stopping_ || !device_.TakeCommEvents(port_, &ready) || ready == 0) return true;
      events = CommMaskToEvents(ready);
      if (delivered == kSetsPerTurn) {
        more = events;
        return true;
      }
    }
    // Abandoned: the thread may be gone; touch nothing of it.
    if (!deliver(events, *this)) return false;
  }
}

std::optional<TComEventWait::Start> TComEventWait::TakeHandedBack() {
  comm::WaitForSingleObject(left_, comm::INFINITE);
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::kAbandoned) return std::nullopt;
  stage_ = Stage::kOnEventThread;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return handedBack_;
}

void TComEventWait::WakeForHandBack(Start start) {
  if (start == Start::kFailed) comm::SetEvent(notStarted_);
  comm::SetEvent(left_);
}

void TComEventWait::Stop() {
  stopping_ = true;
  bool abandoned = false, watched = false;
  {
    std::lock_guard lock(mutex_);
    if (stage_ == Stage::kDelivering && deliverer_ == std::this_thread::get_id()) {
      stage_ = Stage::kAbandoned;
      abandoned = true;
    } else if (stage_ == Stage::kWatchedByUi) {
      // The UI thread kept the events and started no wait: hand back nothing.
      stage_ = Stage::kHandedBack;
      handedBack_ = Start::kFailed;
      watched = true;
    }
  }
  if (watched) {
    WakeForHandBack(Start::kFailed);
    // The watch is the UI thread's: ended there, now or at its queue's next turn.
    if (watchingUi_->IsUiThread())
      EndWatch();
    else
      watchingUi_->Post([self = shared_from_this()] { self->EndWatch(); });
  }
  if (abandoned) {
    EndWatch();  // on the delivering thread, the UI thread
    comm::SetEvent(left_);
  }
  comm::SetEvent(stop_);
}

bool TComEventWait::Abandoned() const {
  std::lock_guard lock(mutex_);
  return stage_ == Stage::kAbandoned;
}

}  // namespace serial
