// The device core: one class serving every transport. It keeps pending
// reads, writes and the event wait, time-outs, the event mask and history and
// line errors; its parts are the input on its way in (InputStaging), the
// receive queue and the flow control the transport cannot do (FlowControl).
// Its one pumper (pump.h) moves it; a caller does under the device lock only
// what completes at once.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "comm/core/event_notice.h"
#include "comm/core/flow_control.h"
#include "comm/core/handle_table.h"
#include "comm/core/input_staging.h"
#include "comm/core/receive_queue.h"
#include "comm/core/requests.h"
#include "comm/core/transport.h"
#include "comm/core/transport_signals.h"
#include "comm/core/wake.h"

namespace comm::detail {

class Device : public HandleObject,
               public Pumpable,
               public TransportListener,
               public std::enable_shared_from_this<Device> {
 public:
  static constexpr HandleKind kHandleKind = HandleKind::kDevice;

  explicit Device(std::unique_ptr<Transport> transport);
  ~Device() override;
  // Starts the transport's notifications and hands the device to the service
  // thread; call once the device is shared.
  void Start();
  // The thread owning `mine` pumps the device from now on (see pump.h);
  // ERROR_INVALID_PARAMETER while another thread does.
  DWORD Attach(PumpList& mine);

  // Each returns ERROR_SUCCESS, ERROR_IO_PENDING (the request is queued and
  // `done` is signalled when it ends) or a last-error value.
  DWORD Setup(DWORD inQueue, DWORD outQueue);
  DWORD SetState(const DCB& dcb);
  DWORD GetState(DCB& dcb);
  DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);
  DWORD GetTimeouts(COMMTIMEOUTS& timeouts);
  DWORD SetMask(DWORD mask);
  DWORD GetMask(DWORD& mask);
  DWORD WaitEvent(DWORD* mask, OVERLAPPED* overlapped, std::shared_ptr<Event> done);
  // The events recorded for the next wait, taken without one; with
  // `drainInput`, what the driver holds is taken in (and raised) first.
  DWORD TakeEvents(DWORD& mask, bool drainInput);
  // A descriptor for the caller (see OpenCommEventNotice), `fd`.
  DWORD OpenEventNotice(int& fd);
  // While held, the notice is not told of events raised (its owner takes them).
  DWORD HoldNotice(bool held);
  DWORD Read(void* buffer, DWORD count, OVERLAPPED* overlapped, std::shared_ptr<Event> done);
  DWORD Write(const void* buffer, DWORD count, OVERLAPPED* overlapped, std::shared_ptr<Event> done);
  // The outcome of a finished request; ERROR_IO_INCOMPLETE while pending unless `wait`.
  DWORD Result(OVERLAPPED* overlapped, DWORD& transferred, bool wait);
  DWORD ClearErrors(DWORD& errors, COMSTAT& status);
  DWORD ModemStatus(DWORD& status);
  // The errno the device vanished with; 0 while it is there.
  DWORD LossErrno(int& err);
  DWORD Escape(DWORD function);
  DWORD SetLowLatency(bool on);
  DWORD Purge(DWORD flags);

  // HandleObject: completes every pending request and takes the device out
  // of its pumper's list, so that the last handle's close frees it.
  void OnClose() override;

  // Pumpable.
  bool PreparePoll(int wakeFd, std::vector<pollfd>& fds, Clock::time_point& deadline) override;
  void FinishPoll(int wakeFd, const std::vector<pollfd>& fds) override;
  void Detach(const PumpList& from) override;

  // TransportListener: never takes the device lock, only wakes the pumper.
  void InputReady() override { Signal(kPollInput); }
  void OutputReady() override { Signal(kPollOutput); }
  void LinesChanged(DWORD evBits) override;
  void DeviceLost() override;

 private:
  DWORD Usable() const;  // ERROR_SUCCESS while open and present
  // The completion event of the pending request using `overlapped`, if any.
  std::shared_ptr<Event> PendingEvent(const OVERLAPPED* overlapped) const;
  DWORD Enqueue(Request& request, OVERLAPPED* overlapped, std::shared_ptr<Event> done);
  DWORD Started(OVERLAPPED* overlapped) const;

  // Does the device's work; reads the driver only with `drain` (poll said
  // input is there, a read wants more than is queued, the input is counted)
  // or while input was left behind by a full queue. Wakes the pumper when the
  // device needs more polled, or sooner, than it prepared for.
  void Pump(bool drain = false);
  // Moves the device into `list`, whose thread pumps it from now on and has
  // prepared nothing yet. The caller holds a reference to the device.
  void SetPumper(PumpList& list);
  // From a transport's thread: what the pumper polls for has happened.
  void Signal(unsigned what);
  // Reads the transport into the queue, raising each arrival, until the
  // driver is empty or no room is left; false when nothing moved.
  bool DrainInput(Clock::time_point now);
  // The first pending read, when it wants more than is queued: it gets the
  // queue now and then what arrives straight into its buffer, order kept.
  ReadRequest* DirectRead(Clock::time_point now);
  void AcceptInput(const InputChunk& chunk, ReadRequest* direct, bool discard, Clock::time_point now);
  bool FeedReads(Clock::time_point now);
  // Counts `bytes` given to `r` and restarts its interval time-out.
  void Credit(ReadRequest& r, std::size_t bytes, Clock::time_point now);
  bool FeedOutput();
  void CheckTxEmpty();
  // What a pumping thread must poll for, as kPoll* bits, and by when.
  unsigned PollNeeds();
  Clock::time_point RequestDeadline() const;
  void ExpireDeadlines(Clock::time_point now);
  void Raise(DWORD events);
  // Tells the notice of events recorded while no wait is pending; it
  // watches the driver's input only then, and while the queue has room.
  void FollowNotice();
  // After a drain on this thread: whether it left the driver empty.
  void NoteDrain();
  void RaiseLineErrors(DWORD errors);
  void MarkLost();
  void AbortReads(DWORD status);
  void EndReadsOnLoss();
  void AbortWrites(DWORD status);
  std::size_t PendingOutput() const;

  mutable std::mutex mutex_;
  std::unique_ptr<Transport> transport_;  // null once closed
  bool lost_ = false;
  int lossErrno_ = 0;  // the transport's word for the loss
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
  DWORD mask_ = 0;
  DWORD history_ = 0;  // masked events not yet reported
  DWORD errors_ = 0;   // CE_* since the last ClearCommError
  InputStaging input_;
  ReceiveQueue queue_;
  FlowControl flow_;
  std::deque<ReadRequest> reads_;
  std::deque<WriteRequest> writes_;
  std::optional<EventWaitRequest> eventWait_;
  // Tells the owner of events raised while no wait is pending; null until asked for.
  std::unique_ptr<EventNotice> notice_;
  bool noticeHeld_ = false;      // HoldNotice
  bool taking_ = false;          // TakeEvents takes what its pump raises
  bool inputBehind_ = false;    // the queue filled up before the driver was empty
  bool txInFlight_ = false;     // bytes went out since the last transmit-empty
  // The thread whose last drain left the driver empty (the pumper after its
  // poll, the notice's owner after its take): its next count need not read
  // the driver again. Cleared by that count, and as the pumper prepares its
  // next poll.
  std::thread::id drainedDryOn_;

  static constexpr unsigned kPollInput = 1, kPollOutput = 2, kPollTxEmpty = 4;
  PumperWake pumper_;
  PumpList* pumpList_ = nullptr;  // the pumper's list holding the device; null once closed
  // What the pumper last prepared its poll for (kPoll* bits), and its
  // deadline. Read without the lock by Signal().
  std::atomic<unsigned> polledFor_{0};
  Clock::time_point polledUntil_ = Clock::time_point::max();
  TransportSignals signals_;  // posted by the transport's threads, taken by Pump()
};

}  // namespace comm::detail
