/*
 * Runs the data test in two stages. Bulk starts one sending thread per direction while the ports'
 * event handlers feed what arrives to the receivers' checkers; RoundTrips then carries the same
 * pattern streams on with short messages, one at a time. One mutex guards the checkers, the line
 * error counts and the stop reason. Arriving data, finished writes and a lost port signal one
 * condition variable, and the waiting thread also wakes by itself to poll for cancellation and the
 * time limit. Run has to save the callers' handlers, install its own, open, test, total and close
 * in that order.
 */
#include "data_test.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "line_rate.h"
#include "pattern.h"
#include "port_session.h"

namespace porttest {
namespace {

using Clock = std::chrono::steady_clock;

// What one port receives: the pattern stream from its sender and its line errors.
struct Receiver {
  Receiver(std::uint64_t seed, std::uint8_t mask) : checker(seed, mask) {}
  StreamChecker checker;
  LineErrorCounts errors;
  // Stays at the clock's epoch until something arrives.
  Clock::time_point lastByte{};
};

struct Direction {
  serial::TCustomComPort* from = nullptr;
  Receiver* to = nullptr;
  std::string toName;
  // Atomic, since a sending thread advances it while the waiting thread reads it.
  std::atomic<std::uint64_t> sent{0};
  Clock::time_point firstSend{};
  // Taken with bulkEnd when the bulk stage ends, so the round trips stay out of the reported rate.
  std::uint64_t bulkReceived = 0;
  Clock::time_point bulkEnd{};
};

// Good for one Run, which fills receivers_ and directions_ and never clears them. The ports, the
// cancel flag and the progress function are held by reference or pointer and must outlive it.
class DataRun {
 public:
  DataRun(serial::TCustomComPort& port, serial::TCustomComPort* peer, const DataTestOptions& options,
          const std::atomic<bool>& cancel, const DataProgressFn& progress);
  DataTestResult Run();

 private:
  void Tap(serial::TCustomComPort& port, Receiver& receiver);
  void Lost(const serial::TCustomComPort& port, const std::string& why);
  void Send(Direction& direction);
  // Waits until `done` holds (under the lock), the test must stop, or `until`.
  bool WaitFor(const std::function<bool()>& done, Clock::time_point until);
  bool MustStop();
  void Bulk();
  void RoundTrips();
  bool Write(serial::TCustomComPort& port, Direction& direction, std::size_t count);
  void Report(bool force);
  DataTestResult Result();

  serial::TCustomComPort& port_;
  serial::TCustomComPort* peer_;
  DataTestOptions options_;
  const std::atomic<bool>& cancel_;
  const DataProgressFn& progress_;
  std::uint8_t mask_;
  double lineRate_;
  Clock::time_point start_{};
  Clock::time_point limit_{};
  std::chrono::milliseconds quiet_{};

  std::mutex mutex_;
  std::condition_variable changed_;
  // The handlers and directions point at the receivers, so each has its own allocation and keeps
  // its address when the vector grows.
  std::vector<std::unique_ptr<Receiver>> receivers_;
  std::vector<std::unique_ptr<Direction>> directions_;
  std::atomic<bool> stopSending_{false};
  std::optional<StopReason> stop_;
  std::string stopDetail_;
  std::vector<double> roundTripsMs_;
  Clock::time_point lastReport_{};
};

DataRun::DataRun(serial::TCustomComPort& port, serial::TCustomComPort* peer, const DataTestOptions& options,
                 const std::atomic<bool>& cancel, const DataProgressFn& progress)
    : port_(port), peer_(peer), options_(options), cancel_(cancel), progress_(progress) {
  // Ones for the data bits only: a DataBits() value of 2 means 7 bits and gives 0x7F, 3 means 8
  // bits and gives 0xFF.
  mask_ = static_cast<std::uint8_t>((1u << (5 + static_cast<unsigned>(port.DataBits()))) - 1);
  lineRate_ = LineBytesPerSecond(port);
  // Silence this long after the last byte means nothing more is coming.
  quiet_ = std::max(std::chrono::milliseconds(300),
                    std::chrono::milliseconds(static_cast<std::int64_t>(64 * 1000 / lineRate_)));
}

void DataRun::Tap(serial::TCustomComPort& port, Receiver& receiver) {
  port.OnRxChar = [this, &port, &receiver](toolkit::TComponent*, std::int32_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::int32_t read = 0;
    try {
      read = port.ReadBuffer(bytes.data(), count);
    } catch (const std::exception& e) {
      // Called before the lock below is taken, because Lost locks the same non-recursive mutex.
      Lost(port, e.what());
      return;
    }
    std::lock_guard lock(mutex_);
    receiver.checker.Feed(bytes.data(), static_cast<std::size_t>(std::max(read, 0)));
    receiver.lastByte = Clock::now();
    changed_.notify_all();
  };
  port.OnError = [this, &receiver](toolkit::TComponent*, serial::TComErrors errors) {
    std::lock_guard lock(mutex_);
    // Contains adds 0 or 1, so these count error events, not damaged bytes; an event with both
    // overrun flags adds one.
    receiver.errors.framing += errors.Contains(serial::leFrame);
    receiver.errors.parity += errors.Contains(serial::leRxParity);
    receiver.errors.overrun += errors.Contains(serial::leOverrun) || errors.Contains(serial::leRxOver);
  };
  port.OnBreak = [this, &receiver](toolkit::TComponent*) {
    std::lock_guard lock(mutex_);
    ++receiver.errors.breaks;
  };
}

void DataRun::Lost(const serial::TCustomComPort& port, const std::string& why) {
  std::lock_guard lock(mutex_);
  // The first reason stands: a write that fails because Bulk aborted it doesn't turn a cancelled
  // or timed-out test into a lost port.
  if (!stop_) {
    stop_ = StopReason::PortLost;
    stopDetail_ = port.Port() + ": " + why;
  }
  stopSending_ = true;
  changed_.notify_all();
}

bool DataRun::Write(serial::TCustomComPort& port, Direction& direction, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  const std::uint64_t at = direction.sent.load();
  FillPattern(options_.seed, at, bytes.data(), count, mask_);
  try {
    auto operation = serial::TCustomComPort::NewIoOperation();
    port.StartWriteBuffer(bytes.data(), static_cast<std::int32_t>(count), operation.get());
    const std::int32_t written = port.AwaitCompletion(operation.get());
    // Only what was written counts. After 100 of 4096 bytes, the next chunk is filled from 100
    // further on, so the stream has no gap of the sender's making.
    direction.sent += static_cast<std::uint64_t>(std::max(written, 0));
    return true;
  } catch (const std::exception& e) {
    Lost(port, e.what());
    return false;
  }
}

void DataRun::Send(Direction& direction) {
  constexpr std::size_t kChunk = 4096;
  const auto end = options_.size == 0 ? start_ + options_.duration : Clock::time_point::max();
  while (!stopSending_) {
    const std::uint64_t sent = direction.sent.load();
    if (options_.size != 0 && sent >= options_.size) break;
    if (options_.size == 0 && Clock::now() >= end) break;
    // With a size of 10000 the chunks are 4096, 4096 and 1808 bytes. When sending for a time, the
    // clock is looked at only between whole chunks.
    const std::size_t count =
        options_.size == 0 ? kChunk : static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, options_.size - sent));
    if (!Write(*direction.from, direction, count)) break;
    changed_.notify_all();
  }
}

// Call with mutex_ held. It records the reason as it finds it, and a reason already set is kept.
bool DataRun::MustStop() {
  if (stop_) return true;
  if (cancel_) stop_ = StopReason::Cancelled;
  else if (Clock::now() >= limit_) stop_ = StopReason::TimeLimit;
  return stop_.has_value();
}

bool DataRun::WaitFor(const std::function<bool()>& done, Clock::time_point until) {
  std::unique_lock lock(mutex_);
  // The condition is tested before the stop reasons, so a wait whose goal is met returns true even
  // if a stop is due.
  while (!done()) {
    if (MustStop() || Clock::now() >= until) return false;
    // The cancel flag is set without a signal, so the wait is cut into 20 ms steps to notice it
    // and the time limit.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
    // Report takes the mutex itself and calls the caller's progress function, which must not run
    // under the lock and hold up the handlers.
    lock.unlock();
    Report(false);
    lock.lock();
  }
  return true;
}

void DataRun::Report(bool force) {
  if (!progress_) return;
  const auto now = Clock::now();
  if (!force && now - lastReport_ < std::chrono::milliseconds(100)) return;
  // Needs no lock, as Report runs only on the thread that is inside Run.
  lastReport_ = now;
  DataProgress p;
  {
    std::lock_guard lock(mutex_);
    for (auto& d : directions_) {
      p.sent += d->sent.load();
      p.received += d->to->checker.Received();
    }
  }
  p.total = options_.size * directions_.size();
  progress_(p);
}

void DataRun::Bulk() {
  std::vector<std::thread> senders;
  for (auto& d : directions_) {
    d->firstSend = Clock::now();
    senders.emplace_back([this, &d] { Send(*d); });
  }
  // Done when every sender stopped and every receiver has its bytes, or has
  // heard nothing for a while.
  const bool finished = WaitFor(
      [&] {
        const auto now = Clock::now();
        for (auto& d : directions_) {
          const bool senderDone = stopSending_ || (options_.size != 0 ? d->sent >= options_.size
                                                                       : now >= start_ + options_.duration);
          if (!senderDone) return false;
          const auto& r = *d->to;
          // Silence counts from the last byte, or from the first send if nothing came. A receiver
          // with all its bytes isn't waited for; one that is short gets quiet_ more after each
          // arrival.
          if (r.checker.Received() < d->sent && now - std::max(r.lastByte, d->firstSend) < quiet_) return false;
        }
        return true;
      },
      Clock::time_point::max());
  stopSending_ = true;
  if (!finished) {
    // A write held up by flow control ends now rather than at its time-out.
    for (auto& d : directions_) {
      try {
        d->from->AbortPendingIo();
      } catch (...) {
      }
    }
  }
  // Joined before the lock is taken: a sender whose write fails needs the mutex in Lost and would
  // otherwise never end.
  for (auto& t : senders) t.join();
  std::lock_guard lock(mutex_);
  for (auto& d : directions_) {
    d->bulkReceived = d->to->checker.Received();
    d->bulkEnd = d->to->lastByte;
  }
}

void DataRun::RoundTrips() {
  // Out on the first direction and back on the second (a loopback's one
  // direction is a round trip by itself).
  for (std::size_t i = 0; i < options_.roundTrips; ++i) {
    const auto begin = Clock::now();
    for (auto& d : directions_) {
      // The goal is a total since the start of the test, so bytes missing from the bulk stage keep
      // it out of reach. The wait then runs to its deadline and the round trips end there, without
      // setting a stop reason.
      const std::uint64_t want = d->sent + options_.messageSize;
      if (!Write(*d->from, *d, options_.messageSize)) return;
      const auto deadline = Clock::now() + quiet_ + std::chrono::seconds(1);
      if (!WaitFor([&] { return d->to->checker.Received() >= want; }, deadline)) return;
    }
    // Reached only when every leg arrived, so a message cut short leaves no time behind.
    roundTripsMs_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
}

DataTestResult DataRun::Run() {
  std::vector<std::unique_ptr<PortSession>> sessions;
  // A session saves the port's handlers when it is made, so it has to come before Tap replaces
  // them.
  sessions.push_back(std::make_unique<PortSession>(port_));
  if (peer_) sessions.push_back(std::make_unique<PortSession>(*peer_));

  receivers_.push_back(std::make_unique<Receiver>(options_.seed, mask_));
  Tap(port_, *receivers_.back());
  if (peer_) {
    receivers_.push_back(std::make_unique<Receiver>(options_.seed, mask_));
    Tap(*peer_, *receivers_.back());
  }
  auto direction = [&](serial::TCustomComPort& from, Receiver& to, const std::string& toName) {
    auto d = std::make_unique<Direction>();
    d->from = &from;
    d->to = &to;
    d->toName = toName;
    directions_.push_back(std::move(d));
  };
  if (peer_) {
    // Receivers are in port order and directions cross over: what port_ sends is checked by the
    // peer's receiver, at index 1.
    direction(port_, *receivers_[1], peer_->Port());
    direction(*peer_, *receivers_[0], port_.Port());
  } else {
    direction(port_, *receivers_[0], port_.Port());
  }

  for (auto& s : sessions) s->Open();  // a failure here raises: nothing ran
  start_ = Clock::now();
  auto limit = options_.timeLimit;
  if (limit.count() == 0) {
    // Three times the ideal transfer time plus 10 s: 65536 bytes at 11520 per second give 17.066
    // s, so 27.066 s in all.
    const double seconds = options_.size != 0 ? 3.0 * static_cast<double>(options_.size) / lineRate_
                                              : std::chrono::duration<double>(options_.duration).count();
    limit = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)) + std::chrono::seconds(10);
  }
  limit_ = start_ + limit;

  Bulk();
  bool stopped = false;
  {
    std::lock_guard lock(mutex_);
    stopped = stop_.has_value() || cancel_;
  }
  // A test already stopped or cancelled goes straight to its result, with what the bulk stage
  // gathered.
  if (!stopped) RoundTrips();
  Report(true);
  DataTestResult result = Result();
  sessions.clear();  // closed before the handlers that capture this run go
  return result;
}

DataTestResult DataRun::Result() {
  // The ports are still open here, so a handler may yet run on the event thread.
  std::lock_guard lock(mutex_);
  if (!stop_ && cancel_) stop_ = StopReason::Cancelled;
  DataTestResult result;
  result.seed = options_.seed;
  result.stop = stop_.value_or(StopReason::Finished);
  result.stopDetail = stopDetail_;
  result.lineBytesPerSecond = lineRate_;
  double slowest = -1;
  for (auto& d : directions_) {
    // Has to come before the faults are copied, since it settles the bytes held for look-ahead and
    // counts the missing tail.
    d->to->checker.Finish(d->sent);
    DirectionResult r;
    r.from = d->from->Port();
    r.to = d->toName;
    r.sent = d->sent;
    r.received = d->to->checker.Received();
    r.faults = d->to->checker.Faults();
    r.lineErrors = d->to->errors;
    // If nothing arrived, bulkEnd is still the clock's epoch and the rate comes out as 0.
    const double seconds = std::chrono::duration<double>(d->bulkEnd - d->firstSend).count();
    r.bytesPerSecond = seconds > 0 ? static_cast<double>(d->bulkReceived) / seconds : 0;
    // The starting value of -1 means no direction has been seen yet, so a real rate of 0 isn't
    // overwritten by a faster one.
    slowest = slowest < 0 ? r.bytesPerSecond : std::min(slowest, r.bytesPerSecond);
    result.directions.push_back(r);
  }
  result.rateRatio = lineRate_ > 0 ? std::max(slowest, 0.0) / lineRate_ : 0;
  if (!roundTripsMs_.empty()) {
    auto ms = roundTripsMs_;
    std::sort(ms.begin(), ms.end());
    result.roundTrip.messages = ms.size();
    // For an even count this is the upper of the two middle values: index 16 of 32.
    result.roundTrip.medianMs = ms[ms.size() / 2];
    // With 32 messages the index is 3168 / 100 = 31, the slowest one; with 200 it is 198, the
    // second slowest.
    result.roundTrip.p99Ms = ms[std::min(ms.size() - 1, (ms.size() * 99) / 100)];
  }
  return result;
}

}  // namespace

const char* StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Finished: return "finished";
    case StopReason::Cancelled: return "cancelled";
    case StopReason::PortLost: return "port lost";
    case StopReason::TimeLimit: return "time limit";
    case StopReason::Unsupported: return "not supported by the port";
  }
  return "?";
}

// A run that sent nothing fails too, although it has no faults to show.
bool DataTestResult::Passed() const {
  if (stop != StopReason::Finished || directions.empty()) return false;
  for (const auto& d : directions)
    if (!d.faults.Clean() || !d.lineErrors.None() || d.received != d.sent || d.sent == 0) return false;
  return true;
}

DataTestResult RunDataTest(serial::TCustomComPort& port, serial::TCustomComPort* peer, const DataTestOptions& options,
                           const std::atomic<bool>& cancel, const DataProgressFn& progress) {
  return DataRun(port, peer, options, cancel, progress).Run();
}

}  // namespace porttest
