#include "com_ui_delivery.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "com_event_order.h"
#include "com_port.h"
#include "toolkit/exception_display.h"

namespace serial {
namespace {

// Sets delivered in one turn of the UI queue: the UI thread then gets back
// to its own events.
constexpr int kSetsPerTurn = 8;

}  // namespace

// Deliveries whose watch starts at the UI queue's next turn. One call is
// posted for any number of them, so a queue not served meanwhile holds no
// more; a port closed before that turn is taken off again.
class TComUiDelivery::PendingWatches {
 public:
  static PendingWatches& Instance() {
    // Never destroyed: a posted start may still run while the process ends.
    static PendingWatches* pending = new PendingWatches;
    return *pending;
  }

  void Add(const std::shared_ptr<TComUiDelivery>& delivery) {
    {
      std::lock_guard lock(mutex_);
      waiting_.emplace_back(delivery.get(), delivery);
      if (posted_) return;
      posted_ = true;
    }
    delivery->ui_.Post([this] { WatchAll(); });
  }

  void Remove(const TComUiDelivery* delivery) {
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [delivery](const auto& w) { return w.first == delivery; });
  }

 private:
  void WatchAll() {
    std::vector<std::pair<const TComUiDelivery*, std::weak_ptr<TComUiDelivery>>> waiting;
    {
      std::lock_guard lock(mutex_);
      posted_ = false;
      waiting.swap(waiting_);
    }
    for (auto& [raw, weak] : waiting)
      if (auto delivery = weak.lock()) delivery->Watch();
  }

  std::mutex mutex_;
  std::vector<std::pair<const TComUiDelivery*, std::weak_ptr<TComUiDelivery>>> waiting_;
  bool posted_ = false;
};

TComUiDelivery::TComUiDelivery(TCustomComPort& port, toolkit::UiQueue& ui)
    : port_(port),
      ui_(ui),
      device_(port.Device()),
      handle_(port.Handle()),
      oneEventATurn_(port.SyncMethod() == smWindowSync) {}

TComUiDelivery::~TComUiDelivery() = default;

std::shared_ptr<TComUiDelivery> TComUiDelivery::Start(TCustomComPort& port, toolkit::UiQueue& ui) {
  std::shared_ptr<TComUiDelivery> delivery(new TComUiDelivery(port, ui));
  // The mask is taken once here; a failure shows as a port that reports nothing.
  port.Device().SetCommMask(port.Handle(), EventsToCommMask(port.Events()));
  PendingWatches::Instance().Add(delivery);
  return delivery;
}

void TComUiDelivery::Watch() {
  std::lock_guard lock(delivering_);
  if (stopped_) return;
  int fd = -1;
  // A device that refuses the notice reports nothing; asking again would spin.
  if (!device_.OpenCommEventNotice(handle_, &fd)) return;
  notice_ = fd;
  ui_.Watch(fd, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->OnNotice();
  });
}

void TComUiDelivery::OnNotice() {
  if (inDelivery_) {
    // Readable while a handler serves the queue itself (a loop of its own):
    // not looked at until that delivery is over.
    ui_.PauseWatch(notice_, true);
    return;
  }
  std::unique_lock lock(delivering_);
  if (stopped_) return;
  comm::DWORD ready = 0;
  if (!device_.TakeCommNotice(handle_, &ready)) {
    EndWatch();  // the device refused: it reports nothing more
    return;
  }
  if (ready == 0) return;
  if (oneEventATurn_) {
    oneByOne_ = ready;
    // The next set is taken once the last event of this one was handled.
    ui_.PauseWatch(notice_, true);
    PostNextEvent();
    return;
  }
  if (std::exception_ptr failure = DeliverHeld(CommMaskToEvents(ready))) {
    lock.unlock();
    toolkit::ShowException(failure);
  }
}

std::exception_ptr TComUiDelivery::DeliverHeld(TComEvents events) {
  // What the handlers raise is taken by this delivery: the notice need not
  // be written for it (two system calls a set saved).
  inDelivery_ = true;
  const bool held = device_.HoldCommNotice(handle_, true);
  std::exception_ptr failure;
  bool goOn = false;
  try {
    goOn = DeliverSets(events);
  } catch (...) {
    failure = std::current_exception();
  }
  inDelivery_ = false;
  // Closed under a handler: that close ended the watch; touch nothing more.
  if (!stopped_) {
    // Released before the watch resumes: what is still untaken then turns the notice readable.
    if (held) device_.HoldCommNotice(handle_, false);
    // A handler's exception ends the delivery: the port stays open and
    // reports nothing more, and the user learns why.
    if (failure || !goOn)
      EndWatch();
    else
      ui_.PauseWatch(notice_, false);
  }
  return failure;
}

bool TComUiDelivery::DeliverSets(TComEvents events) {
  for (int delivered = 0; delivered < kSetsPerTurn; ++delivered) {
    if (delivered > 0) {
      comm::DWORD ready = 0;
      if (!device_.TakeCommEvents(handle_, &ready)) return false;
      if (ready == 0) return true;
      events = CommMaskToEvents(ready);
    }
    if (!DeliverComEvents(port_, events, &stopped_)) return false;
  }
  // Sets still coming after a full turn stay recorded: the notice turns
  // readable again, after the UI thread's own calls.
  return true;
}

void TComUiDelivery::PostNextEvent() {
  ui_.Post([self = shared_from_this()] { self->HandleNextEvent(); });
}

void TComUiDelivery::HandleNextEvent() {
  std::unique_lock lock(delivering_);
  if (stopped_) return;
  const auto next = std::find_if(kComEventBits.begin(), kComEventBits.end(),
                                 [this](const auto& e) { return (oneByOne_ & e.second) != 0; });
  if (next == kComEventBits.end()) return;
  oneByOne_ &= ~next->second;
  inDelivery_ = true;
  port_.HandleOneEvent(next->second);  // only while open; an exception is shown
  inDelivery_ = false;
  if (stopped_) return;
  if (oneByOne_ != 0)
    PostNextEvent();
  else
    ui_.PauseWatch(notice_, false);
}

void TComUiDelivery::Stop() {
  if (stopped_) return;
  PendingWatches::Instance().Remove(this);
  if (!ui_.IsUiThread()) {
    {
      std::lock_guard lock(delivering_);  // a delivery under way ends first
      stopped_ = true;
    }
    // The watch is the UI thread's: ended there, at its queue's next turn.
    ui_.Post([self = shared_from_this()] { self->EndWatch(); });
    EndWaiting();
    return;
  }
  if (!inDelivery_ && notice_ >= 0) {
    DeliverPending();
    if (stopped_) return;  // a handler there closed the port, and did the rest
  }
  stopped_ = true;
  EndWatch();
  EndWaiting();
}

void TComUiDelivery::DeliverPending() {
  comm::DWORD ready = 0;
  comm::DWORD events = std::exchange(oneByOne_, 0);
  if (device_.TakeCommNotice(handle_, &ready)) events |= ready;
  if (events == 0) return;
  inDelivery_ = true;
  if (oneEventATurn_) {
    for (auto [event, bit] : kComEventBits) {
      if (!(events & bit)) continue;
      port_.HandleOneEvent(bit);
      if (stopped_) break;
    }
  } else {
    try {
      DeliverComEvents(port_, CommMaskToEvents(events), &stopped_);
    } catch (...) {
      toolkit::ShowException(std::current_exception());
    }
  }
  inDelivery_ = false;
}

void TComUiDelivery::EndWatch() {
  if (notice_ < 0) return;
  ui_.Unwatch(notice_);
  close(notice_);
  notice_ = -1;
}

void TComUiDelivery::EndWaiting() {
  device_.SetCommMask(handle_, 0);
  device_.PurgeComm(handle_, comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
}

}  // namespace serial
