#include "com_hand_over.h"

#include <utility>

#include "toolkit/exception_display.h"

namespace serial {

THandOver::THandOver() : ended_(comm::CreateEvent(true, true)) {}

THandOver::~THandOver() { comm::CloseHandle(ended_); }

void THandOver::Begin(toolkit::UiQueue& ui, comm::HANDLE waitEvent, Delivery delivery) {
  {
    std::lock_guard lock(mutex_);
    stage_ = Stage::kQueued;
    waitEvent_ = waitEvent;
  }
  // No wait is pending: only the end of this hand-over sets either event.
  comm::ResetEvent(waitEvent);
  comm::ResetEvent(ended_);
  // The call keeps this object: an abandoned delivery outlives the thread.
  ui.Post([self = shared_from_this(), delivery = std::move(delivery)] { self->Deliver(delivery); });
}

void THandOver::Deliver(const Delivery& delivery) {
  {
    std::lock_guard lock(mutex_);
    stage_ = Stage::kDelivering;
    deliverer_ = std::this_thread::get_id();
  }
  TWaitStart start = TWaitStart::kFailed;
  std::exception_ptr failure;
  try {
    start = delivery(*this);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    if (stage_ == Stage::kAbandoned) {
      // Nobody waits for the outcome any more: show what a handler raised.
      if (failure) toolkit::ShowException(failure);
      return;
    }
    stage_ = Stage::kIdle;
    start_ = start;
    failure_ = std::move(failure);
    // Without a started wait nothing else would wake the event thread.
    if (start != TWaitStart::kPending && start != TWaitStart::kCompleted) comm::SetEvent(waitEvent_);
  }
  comm::SetEvent(ended_);
}

TWaitStart THandOver::End() {
  comm::WaitForSingleObject(ended_, comm::INFINITE);
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::kAbandoned) return TWaitStart::kStopped;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return start_;
}

void THandOver::Abandon() {
  {
    std::lock_guard lock(mutex_);
    if (stage_ != Stage::kDelivering || deliverer_ != std::this_thread::get_id()) return;
    stage_ = Stage::kAbandoned;
  }
  comm::SetEvent(ended_);
}

bool THandOver::Abandoned() const {
  std::lock_guard lock(mutex_);
  return stage_ == Stage::kAbandoned;
}

}  // namespace serial
