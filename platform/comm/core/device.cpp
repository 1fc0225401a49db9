#include "comm/core/device.h"

#include <algorithm>
#include <cerrno>

#include "comm/core/dcb_rules.h"
#include "comm/core/last_error.h"
#include "comm/core/service_thread.h"
#include "comm/core/wait.h"

namespace comm::detail {
namespace {

constexpr DWORD kMinQueue = 16;
constexpr DWORD kMaxQueue = 16u << 20;
// How often a transmitter that cannot report going empty is looked at, only
// while output is in flight.
constexpr auto kTxEmptyPoll = std::chrono::milliseconds(5);

DCB InitialDcb() {
  DCB dcb;
  dcb.BaudRate = 9600;
  dcb.Flags = DCB_fBinary | (DTR_CONTROL_ENABLE << DCB_fDtrControlShift) | (RTS_CONTROL_ENABLE << DCB_fRtsControlShift);
  dcb.ByteSize = 8;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  dcb.XonLim = dcb.XoffLim = ReceiveQueue::kDefaultSize / 4;
  return dcb;
}

}  // namespace

Device::Device(std::unique_ptr<Transport> transport)
    : HandleObject(kHandleKind), transport_(std::move(transport)), dcb_(InitialDcb()) {}

Device::~Device() {
  if (transport_) transport_->Stop();
}

void Device::Start() {
  transport_->Start(this);
  PumpList& service = ServiceThread::Instance().Devices();
  std::lock_guard lock(mutex_);
  pumpList_ = &service;
  pumper_.Set(service.WakeFd());
  service.Add(shared_from_this());
}

DWORD Device::Attach(PumpList& mine) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (pumpList_ == &mine) return ERROR_SUCCESS;
  if (pumpList_ != &ServiceThread::Instance().Devices()) return ERROR_INVALID_PARAMETER;
  // The service thread may still poll the device once; it then finds that it
  // is not its pumper any more and leaves it alone.
  SetPumper(mine);
  return ERROR_SUCCESS;
}

void Device::Detach(const PumpList& from) {
  std::lock_guard lock(mutex_);
  if (pumpList_ != &from) return;
  SetPumper(ServiceThread::Instance().Devices());
}

void Device::SetPumper(PumpList& list) {
  pumpList_->Remove(this);
  list.Add(shared_from_this());
  pumpList_ = &list;
  pumper_.Set(list.WakeFd());
  polledFor_.store(0);
  polledUntil_ = Clock::time_point::max();
  // Whatever is pending now wakes the new pumper.
  Pump();
}

DWORD Device::Usable() const { return transport_ ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

// --- Settings --------------------------------------------------------------

DWORD Device::Setup(DWORD inQueue, DWORD outQueue) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (inQueue == 0 || inQueue > kMaxQueue || outQueue > kMaxQueue) return ERROR_INVALID_PARAMETER;
  // Shrinking keeps what is queued; draining just waits until it fits.
  queue_.Resize(std::max(inQueue, kMinQueue));
  Pump();
  return ERROR_SUCCESS;
}

DWORD Device::SetState(const DCB& dcb) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (DWORD e = CheckDcb(dcb)) return e;
  if (DWORD e = transport_->Configure(dcb)) return e;
  flow_.Reconfigure(dcb_, dcb);
  dcb_ = dcb;
  flow_.SetLines(dcb_, *transport_, PendingOutput() > 0 || txInFlight_);
  Pump();
  return ERROR_SUCCESS;
}

DWORD Device::GetState(DCB& dcb) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  dcb = dcb_;
  transport_->ReadBack(dcb);
  return ERROR_SUCCESS;
}

DWORD Device::SetTimeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  timeouts_ = timeouts;
  return ERROR_SUCCESS;
}

DWORD Device::GetTimeouts(COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  timeouts = timeouts_;
  return ERROR_SUCCESS;
}

DWORD Device::SetMask(DWORD mask) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  mask_ = mask;
  // Line changes from before the mask are not events of it. Bytes already
  // queued are: taken in while no mask was set (the open's configuration
  // moves the device while the far end may be sending), they were no event,
  // and a queue they filled would then hold them with no wait ever ending.
  signals_.DropLineEvents();
  history_ = queue_.Size() > 0 ? (mask_ & EV_RXCHAR) : 0;
  if (eventWait_) {
    *eventWait_->mask = 0;
    Finish(*eventWait_, ERROR_SUCCESS, 0);
    eventWait_.reset();
  }
  FollowNotice();
  return ERROR_SUCCESS;
}

DWORD Device::GetMask(DWORD& mask) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  mask = mask_;
  return ERROR_SUCCESS;
}

// --- Requests ----------------------------------------------------------------

std::shared_ptr<Event> Device::PendingEvent(const OVERLAPPED* overlapped) const {
  if (eventWait_ && eventWait_->overlapped == overlapped) return eventWait_->done;
  for (auto& r : reads_)
    if (r.overlapped == overlapped) return r.done;
  for (auto& w : writes_)
    if (w.overlapped == overlapped) return w.done;
  return nullptr;
}

DWORD Device::Enqueue(Request& request, OVERLAPPED* overlapped, std::shared_ptr<Event> done) {
  if (DWORD e = Usable()) return e;
  if (PendingEvent(overlapped)) return ERROR_INVALID_PARAMETER;
  request.overlapped = overlapped;
  request.done = std::move(done);
  overlapped->Internal = STATUS_PENDING;
  overlapped->InternalHigh = 0;
  request.done->Reset();
  return ERROR_SUCCESS;
}

// After a request was queued and the device pumped: done at once, or pending.
DWORD Device::Started(OVERLAPPED* overlapped) const {
  return PendingEvent(overlapped) ? ERROR_IO_PENDING : static_cast<DWORD>(overlapped->Internal);
}

DWORD Device::WaitEvent(DWORD* mask, OVERLAPPED* overlapped, std::shared_ptr<Event> done) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (eventWait_ || mask_ == 0) return ERROR_INVALID_PARAMETER;
  EventWaitRequest wait;
  if (DWORD e = Enqueue(wait, overlapped, std::move(done))) return e;
  wait.mask = mask;
  *mask = 0;
  eventWait_ = std::move(wait);
  // Events recorded while no wait was pending complete it at once (and so
  // need no pumper); input still in the driver is found by the pumper's poll.
  Raise(0);
  Pump();
  return Started(overlapped);
}

DWORD Device::TakeEvents(DWORD& mask, bool drainInput) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (eventWait_) return ERROR_INVALID_PARAMETER;
  // What the pump raises is taken here: the notice is not told of it.
  taking_ = true;
  Pump(drainInput);
  taking_ = false;
  // The handlers of what a notice brought count right after this drain;
  // a take without one ends that.
  if (drainInput)
    NoteDrain();
  else if (drainedDryOn_ == std::this_thread::get_id())
    drainedDryOn_ = {};
  mask = history_;
  history_ = 0;
  if (notice_) notice_->Taken();
  FollowNotice();
  return ERROR_SUCCESS;
}

DWORD Device::OpenEventNotice(int& fd) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (!notice_) {
    // Without a descriptor (a virtual port) only the eventfd half: the
    // pumper takes the input in, and what that raises wakes the owner.
    notice_ = EventNotice::Open(transport_->Fd());
    if (!notice_) return ErrorFromErrno(errno);
    // The pumper takes such input from now on (PollNeeds), and the notice
    // tells of what was recorded before.
    Pump();
  }
  fd = notice_->Duplicate();
  return fd < 0 ? ErrorFromErrno(errno) : ERROR_SUCCESS;
}

DWORD Device::HoldNotice(bool held) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  noticeHeld_ = held;
  FollowNotice();
  return ERROR_SUCCESS;
}

void Device::NoteDrain() {
  const bool dry = transport_ && !inputBehind_ && transport_->LastReadEmptiedDriver();
  drainedDryOn_ = dry ? std::this_thread::get_id() : std::thread::id{};
}

void Device::FollowNotice() {
  if (!notice_) return;
  if (history_ && !eventWait_ && !taking_ && !noticeHeld_) notice_->Raised();
  notice_->WatchInput(!lost_ && !eventWait_ && queue_.Room() > 0);
}

DWORD Device::Read(void* buffer, DWORD count, OVERLAPPED* overlapped, std::shared_ptr<Event> done) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  // What arrived before the loss can still be read; nothing more will come.
  if (lost_ && queue_.Size() == 0) return ERROR_DEVICE_NOT_CONNECTED;
  ReadRequest read;
  if (DWORD e = Enqueue(read, overlapped, std::move(done))) return e;
  read.destination = static_cast<std::uint8_t*>(buffer);
  read.wanted = count;
  read.plan = PlanRead(timeouts_, count);
  if (read.plan.total) read.deadline = read.totalDeadline = Clock::now() + *read.plan.total;
  reads_.push_back(std::move(read));
  // The driver is read only when the queue cannot satisfy this read.
  Pump(queue_.Size() < count);
  if (lost_) EndReadsOnLoss();
  return Started(overlapped);
}

DWORD Device::Write(const void* buffer, DWORD count, OVERLAPPED* overlapped, std::shared_ptr<Event> done) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (lost_) return ERROR_DEVICE_NOT_CONNECTED;
  WriteRequest write;
  if (DWORD e = Enqueue(write, overlapped, std::move(done))) return e;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  write.data.assign(bytes, bytes + count);
  if (auto total = WriteTotal(timeouts_, count)) write.deadline = Clock::now() + *total;
  writes_.push_back(std::move(write));
  Pump();
  return Started(overlapped);
}

DWORD Device::Result(OVERLAPPED* overlapped, DWORD& transferred, bool wait) {
  std::unique_lock lock(mutex_);
  while (PendingEvent(overlapped)) {
    Pump();
    auto done = PendingEvent(overlapped);
    if (!done) break;
    if (!wait) return ERROR_IO_INCOMPLETE;
    lock.unlock();
    WaitForEvents({done}, false, INFINITE);
    lock.lock();
  }
  transferred = static_cast<DWORD>(overlapped->InternalHigh);
  return static_cast<DWORD>(overlapped->Internal);
}

// --- Status and control ---------------------------------------------------------

DWORD Device::ClearErrors(DWORD& errors, COMSTAT& status) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  // What the driver holds is drained first, through the one path that raises
  // its arrival (and may end a pending wait); only what a full queue left
  // behind is counted in the driver. The pumper counting right after its own
  // drain found the driver empty (a handler on the event thread) would read
  // nothing: what came since is found by its next poll and raised then, as
  // anything arriving just after a count is.
  // So would the notice's owner, whose next poll is the notice, counting
  // first after its take drained the driver dry (a handler of what it took).
  const bool dry = drainedDryOn_ == std::this_thread::get_id();
  if (dry) drainedDryOn_ = {};
  Pump(!dry);
  // A vanished device stays an error for as long as it is gone: a count
  // that met the loss first does not hide it from the error query after it.
  errors = errors_ | (lost_ ? CE_IOE : 0);
  errors_ = 0;
  status.Flags = flow_.StatusFlags(dcb_);
  const std::size_t driver = lost_ || !inputBehind_ ? 0 : input_.DriverCount(*transport_);
  status.cbInQue = static_cast<DWORD>(queue_.Size() + driver);
  status.cbOutQue = static_cast<DWORD>(PendingOutput() + (lost_ ? 0 : transport_->DriverOutputCount()));
  return ERROR_SUCCESS;
}

DWORD Device::LossErrno(int& err) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  err = lost_ ? lossErrno_ : 0;
  return ERROR_SUCCESS;
}

DWORD Device::ModemStatus(DWORD& status) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  status = 0;
  return transport_->ModemStatus(status);
}

DWORD Device::Escape(DWORD function) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  switch (function) {
    case SETXOFF:
    case SETXON:
      flow_.SetStoppedByXoff(function == SETXOFF);
      Pump();
      return ERROR_SUCCESS;
    case SETRTS:
    case CLRRTS:
    case SETDTR:
    case CLRDTR:
    case SETBREAK:
    case CLRBREAK:
      return transport_->Escape(function);
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

DWORD Device::SetLowLatency(bool on) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  return transport_->SetLowLatency(on);
}

DWORD Device::Purge(DWORD flags) {
  std::lock_guard lock(mutex_);
  if (DWORD e = Usable()) return e;
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return ERROR_INVALID_PARAMETER;
  if (flags & PURGE_TXABORT) AbortWrites(ERROR_OPERATION_ABORTED);
  if (flags & PURGE_RXABORT) AbortReads(ERROR_OPERATION_ABORTED);
  if (flags & PURGE_RXCLEAR) {
    queue_.Clear();
    input_.Clear();
  }
  if (flags & (PURGE_TXCLEAR | PURGE_RXCLEAR))
    transport_->DiscardDriverBuffers(flags & PURGE_TXCLEAR, flags & PURGE_RXCLEAR);
  Pump();
  return ERROR_SUCCESS;
}

void Device::OnClose() {
  std::unique_ptr<Transport> transport;
  {
    std::lock_guard lock(mutex_);
    if (!transport_) return;
    AbortReads(ERROR_OPERATION_ABORTED);
    AbortWrites(ERROR_OPERATION_ABORTED);
    if (eventWait_) {
      Finish(*eventWait_, ERROR_OPERATION_ABORTED, 0);
      eventWait_.reset();
    }
    notice_.reset();  // it watches the transport's descriptor
    transport = std::move(transport_);
    // Out of its pumper's list, under that list's lock: a device is freed
    // when its last handle closes, whoever pumps it, and waking nobody.
    pumpList_->Remove(this);
    pumpList_ = nullptr;
    // Closing a descriptor wakes nobody: tell a pumper that polls it, whose
    // round then lets the device go. A round holds no device that polls
    // nothing, so closing an idle port wakes no thread.
    if (polledFor_.load() != 0 || polledUntil_ != Clock::time_point::max()) pumper_.Wake();
  }
  transport->Stop();
}

void Device::Signal(unsigned what) {
  // Paired with PreparePoll: either the pumper sees the signal before it
  // sleeps, or this sees what it polls for and wakes it.
  signals_.PostReady(what);
  if (polledFor_.load() & what) pumper_.Wake();
}

void Device::LinesChanged(DWORD evBits) {
  signals_.PostLineEvents(evBits);
  pumper_.Wake();
}

void Device::DeviceLost() {
  signals_.PostLost();
  pumper_.Wake();
}

// --- Pumping ---------------------------------------------------------------------

bool Device::PreparePoll(int wakeFd, std::vector<pollfd>& fds, Clock::time_point& deadline) {
  std::lock_guard lock(mutex_);
  if (!transport_ || pumper_.Fd() != wakeFd) return false;
  // This poll sees what came since the last drain.
  if (drainedDryOn_ == std::this_thread::get_id()) drainedDryOn_ = {};
  // Whatever was signalled is done now; this pump need not wake the pumper
  // that is preparing anyway. Input waiting in the driver needs no read
  // here: the poll is level-triggered and returns at once for it.
  polledFor_.store(~0u);
  polledUntil_ = Clock::time_point::min();
  Pump();
  if (!transport_) return false;
  polledUntil_ = RequestDeadline();
  deadline = std::min(deadline, polledUntil_);
  const unsigned needs = PollNeeds();
  polledFor_.store(needs);
  if (signals_.ReadyPosted(needs)) Wake(wakeFd);  // signalled since the pump: do not sleep
  if (needs & kPollTxEmpty) deadline = std::min(deadline, Clock::now() + kTxEmptyPoll);
  short events = 0;
  if (needs & kPollInput) events |= POLLIN;
  if (needs & kPollOutput) events |= POLLOUT;
  if (events && transport_->Fd() >= 0) fds.push_back(pollfd{transport_->Fd(), events, 0});
  return needs != 0 || polledUntil_ != Clock::time_point::max();
}

Clock::time_point Device::RequestDeadline() const {
  Clock::time_point due = Clock::time_point::max();
  for (auto& r : reads_) due = std::min(due, r.deadline);
  for (auto& w : writes_) due = std::min(due, w.deadline);
  return due;
}

unsigned Device::PollNeeds() {
  if (!transport_) return 0;
  unsigned needs = 0;
  if (txInFlight_ && writes_.empty() && transport_->TxEmptyNeedsPolling()) needs |= kPollTxEmpty;
  if (lost_) return needs;
  // Input is taken while a request waits for it, or while output waits for
  // the XON (or an access server's resume) that only input can bring. Else
  // it stays in the driver (whose buffer stands in for ours) until a request
  // or a count drains it: a thread reading what it was handed is not raced
  // by its pumper.
  const bool awaitsXon = (flow_.StoppedByXoff() || transport_->OutputHeld()) && PendingOutput() > 0;
  // A transport without a descriptor signals its input to the pumper only:
  // taken in, it reaches the notice's owner as the events it raises.
  const bool noticeWants = notice_ && !eventWait_ && transport_->Fd() < 0;
  if (queue_.Room() > 0 && (!reads_.empty() || eventWait_ || awaitsXon || noticeWants)) needs |= kPollInput;
  if (flow_.FlowChar() || (!writes_.empty() && !flow_.OutputHeld(dcb_, *transport_))) needs |= kPollOutput;
  return needs;
}

void Device::FinishPoll(int wakeFd, const std::vector<pollfd>& fds) {
  std::lock_guard lock(mutex_);
  if (!transport_ || pumper_.Fd() != wakeFd) return;
  // A tty is read when poll said so and a request waits for input; input
  // that came while none does is left for the next request or count.
  const int fd = transport_->Fd();
  bool drain = false;
  for (const pollfd& p : fds)
    if (p.fd == fd && (p.revents & (POLLIN | POLLERR | POLLHUP))) drain = true;
  Pump(drain);
  if (drain) NoteDrain();
}

void Device::Pump(bool drain) {
  if (!transport_) return;
  // What a transport signalled is seen by this pump: it drains such a
  // transport and feeds output every time.
  const TransportSignals::Taken signals = signals_.Take();
  if (signals.lineEvents) Raise(signals.lineEvents);
  const Clock::time_point now = Clock::now();
  if (signals.lost) {
    // What the driver still holds came before the loss.
    DrainInput(now);
    MarkLost();
  }
  // A transport without a descriptor signals input through its listener only
  // and costs no system call to read: look at it every time. One with a
  // descriptor signals the input it holds that the descriptor no longer shows.
  if (transport_->Fd() < 0 || (signals.ready & kPollInput)) drain = true;
  // Until nothing moves: a read that takes from a full queue lets more input in.
  for (;;) {
    bool progress = (drain || inputBehind_) && DrainInput(now);
    drain = false;
    progress |= FeedReads(now);
    flow_.FollowQueue(dcb_, *transport_, queue_);
    progress |= FeedOutput();
    if (!progress) break;
  }
  CheckTxEmpty();
  ExpireDeadlines(now);
  FollowNotice();
  // The pumper polls for what was needed when it prepared. Should more be
  // needed now (a request waiting for input, room again in a full queue,
  // output to send, a transmitter to watch, a nearer deadline), it must
  // prepare again; what needs nothing new wakes nobody.
  const unsigned needs = PollNeeds();
  const Clock::time_point due = RequestDeadline();
  if ((needs & ~polledFor_.load()) || due < polledUntil_) {
    polledFor_.store(needs);
    polledUntil_ = due;
    pumper_.Wake();
  }
}

bool Device::DrainInput(Clock::time_point now) {
  if (lost_) return false;
  ReadRequest* direct = DirectRead(now);
  inputBehind_ = true;
  std::optional<bool> discard;  // DSR sensitivity, looked at once per drain
  bool progress = false;
  for (;;) {
    const std::size_t room = queue_.Room() + (direct ? direct->wanted - direct->got : 0);
    if (room == 0) break;
    const InputChunk chunk = input_.Next(*transport_, room);
    if (chunk.staged) Raise(EV_RXCHAR);
    if (chunk.lineErrors) RaiseLineErrors(chunk.lineErrors);
    if (chunk.status == IoStatus::kHangUp || chunk.status == IoStatus::kError) {
      MarkLost();
      return true;
    }
    if (chunk.count > 0) {
      if (!discard) discard = flow_.DiscardsInput(dcb_, *transport_);
      AcceptInput(chunk, direct, *discard, now);
      progress = true;
    }
    if (chunk.caughtUp) {
      inputBehind_ = false;
      break;
    }
  }
  return progress;
}

// A large read is not cut into queue-sized pieces.
ReadRequest* Device::DirectRead(Clock::time_point now) {
  if (reads_.empty() || reads_.front().wanted - reads_.front().got <= queue_.Size()) return nullptr;
  ReadRequest& read = reads_.front();
  Credit(read, queue_.Take(read.destination + read.got, queue_.Size()), now);
  return &read;
}

// Through the receive rules into the queue, or into `direct` while the queue is empty.
void Device::AcceptInput(const InputChunk& chunk, ReadRequest* direct, bool discard, Clock::time_point now) {
  std::uint8_t* const to = direct ? direct->destination + direct->got : nullptr;
  const std::size_t room = direct ? direct->wanted - direct->got : 0;
  ReceiveOutcome outcome;
  const std::size_t straight = chunk.items ? queue_.Accept(chunk.items, chunk.count, dcb_, discard, outcome, to, room)
                                           : queue_.Accept(chunk.bytes, chunk.count, dcb_, discard, outcome, to, room);
  if (straight > 0) Credit(*direct, straight, now);
  errors_ |= outcome.errors;
  if (outcome.outputFlow) flow_.SetStoppedByXoff(outcome.outputFlow < 0);
  Raise(outcome.events);
}

bool Device::FeedReads(Clock::time_point now) {
  bool progress = false;
  while (!reads_.empty()) {
    ReadRequest& r = reads_.front();
    const std::size_t took = queue_.Take(r.destination + r.got, r.wanted - r.got);
    if (took > 0) {
      Credit(r, took, now);
      progress = true;
    }
    const bool done = r.got == r.wanted || r.plan.returnAtOnce || (r.plan.completeOnAnyByte && r.got > 0);
    if (!done) break;
    Finish(r, ERROR_SUCCESS, r.got);
    reads_.pop_front();
    progress = true;
  }
  return progress;
}

void Device::Credit(ReadRequest& r, std::size_t bytes, Clock::time_point now) {
  if (bytes == 0) return;
  r.got += static_cast<DWORD>(bytes);
  if (r.plan.interval) r.deadline = std::min(r.totalDeadline, now + *r.plan.interval);
}

bool Device::FeedOutput() {
  if (lost_) return false;
  bool progress = false;
  DWORD error = 0;
  if (const std::optional<std::uint8_t> flowChar = flow_.FlowChar()) {
    std::size_t accepted = 0;
    const IoStatus status = transport_->Write(&*flowChar, 1, accepted, error);
    if (status == IoStatus::kHangUp || status == IoStatus::kError) {
      MarkLost();
      return true;
    }
    if (accepted == 0) return false;  // nothing may overtake it
    flow_.FlowCharSent();
    progress = true;
  }
  if (writes_.empty() || flow_.OutputHeld(dcb_, *transport_)) return progress;
  flow_.OutputStarts(dcb_, *transport_);
  while (!writes_.empty()) {
    WriteRequest& w = writes_.front();
    if (w.sent < w.data.size()) {
      std::size_t accepted = 0;
      const IoStatus status = transport_->Write(w.data.data() + w.sent, w.data.size() - w.sent, accepted, error);
      if (status == IoStatus::kHangUp || status == IoStatus::kError) {
        MarkLost();
        return true;
      }
      if (accepted > 0) {
        w.sent += accepted;
        txInFlight_ = true;
        progress = true;
      }
      if (w.sent < w.data.size()) break;
    }
    Finish(w, ERROR_SUCCESS, static_cast<DWORD>(w.sent));
    writes_.pop_front();
    progress = true;
  }
  return progress;
}

void Device::CheckTxEmpty() {
  if (!txInFlight_ || !writes_.empty() || lost_) return;
  if (transport_->DriverOutputCount() != 0) return;
  txInFlight_ = false;
  flow_.OutputEmptied(*transport_);
  Raise(EV_TXEMPTY);
}

void Device::ExpireDeadlines(Clock::time_point now) {
  // A timed-out read or write succeeds with what it moved.
  for (auto it = reads_.begin(); it != reads_.end();) {
    if (it->deadline > now) {
      ++it;
      continue;
    }
    Finish(*it, ERROR_SUCCESS, it->got);
    it = reads_.erase(it);
  }
  for (auto it = writes_.begin(); it != writes_.end();) {
    if (it->deadline > now) {
      ++it;
      continue;
    }
    Finish(*it, ERROR_SUCCESS, static_cast<DWORD>(it->sent));
    it = writes_.erase(it);
  }
}

void Device::Raise(DWORD events) {
  history_ |= events & mask_;
  if (eventWait_ && history_) {
    *eventWait_->mask = history_;
    history_ = 0;
    Finish(*eventWait_, ERROR_SUCCESS, 0);
    eventWait_.reset();
  }
}

void Device::RaiseLineErrors(DWORD errors) {
  if (!(dcb_.Flags & DCB_fParity)) errors &= ~CE_RXPARITY;
  errors_ |= errors;
  Raise(((errors & CE_BREAK) ? EV_BREAK : 0) | ((errors & ~CE_BREAK) ? EV_ERR : 0));
}

// Raised once (EV_ERR); from then on writes fail, reads get only what was
// already queued, every error query says CE_IOE and the descriptor is not polled.
void Device::MarkLost() {
  if (lost_) return;
  lost_ = true;
  lossErrno_ = transport_->LossErrno();
  txInFlight_ = false;  // no transmit-empty to watch for any more
  errors_ |= CE_IOE;
  EndReadsOnLoss();
  AbortWrites(ERROR_DEVICE_NOT_CONNECTED);
  Raise(EV_ERR);
}

// Bytes received before the loss are not thrown away with it: a read ends
// with what it got, and what is queued, as a time-out would end it; only a
// read left with nothing fails.
void Device::EndReadsOnLoss() {
  for (auto& r : reads_) {
    Credit(r, queue_.Take(r.destination + r.got, r.wanted - r.got), Clock::now());
    if (r.got > 0) {
      Finish(r, ERROR_SUCCESS, r.got);
    } else {
      Finish(r, ERROR_DEVICE_NOT_CONNECTED, 0);
    }
  }
  reads_.clear();
}

void Device::AbortReads(DWORD status) {
  for (auto& r : reads_) Finish(r, status, r.got);
  reads_.clear();
}

void Device::AbortWrites(DWORD status) {
  for (auto& w : writes_) Finish(w, status, static_cast<DWORD>(w.sent));
  writes_.clear();
}

std::size_t Device::PendingOutput() const {
  std::size_t n = flow_.FlowChar() ? 1 : 0;
  for (auto& w : writes_) n += w.data.size() - w.sent;
  return n;
}

}  // namespace comm::detail
