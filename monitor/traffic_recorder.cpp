/*
 * Passes each call from the channel through the framer and hands the completed records on, first
 * to a running capture and then to the list the view collects. One mutex guards the framer, that
 * list and the capture pointer, so calls may come from several threads. A received record may wait
 * in the framer until TakeRecords ticks the clock or StopCapture flushes it.
 */
#include "monitor/traffic_recorder.h"

#include <chrono>
#include <utility>

namespace monitor {

Instant ClockNow() {
  using namespace std::chrono;
  return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(),
          duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()};
}

TrafficRecorder::TrafficRecorder(int64_t gapMicros, Clock clock) : clock_(std::move(clock)), framer_(gapMicros) {}

TrafficRecorder::~TrafficRecorder() { StopCapture(); }

// The capture reads the records first, because the lines after it move them away.
void TrafficRecorder::Completed(std::vector<Record>& records) {
  if (capture_)
    for (const Record& record : records) capture_->TakeRecord(record);
  if (completed_.empty()) {
    completed_ = std::move(records);
  } else {
    for (Record& record : records) completed_.push_back(std::move(record));
  }
  records.clear();
}

void TrafficRecorder::Sent(std::string_view bytes) {
  std::vector<Record> records;
  std::lock_guard lock(mutex_);
  // The clock is read under the lock, so times reach the framer in the order they were taken.
  framer_.Sent(bytes, clock_(), records);
  Completed(records);
}

void TrafficRecorder::Received(std::string_view bytes) {
  std::vector<Record> records;
  std::lock_guard lock(mutex_);
  // The capture gets the bytes at once, without waiting for the framer to complete a record.
  if (capture_) capture_->TakeReceived(bytes);
  framer_.Received(bytes, clock_(), records);
  Completed(records);
}

void TrafficRecorder::LineChanged(LineEvent event, bool on) {
  std::vector<Record> records;
  std::lock_guard lock(mutex_);
  framer_.Event(event, on, clock_(), records);
  Completed(records);
}

std::vector<Record> TrafficRecorder::TakeRecords() {
  std::vector<Record> records;
  std::lock_guard lock(mutex_);
  framer_.Tick(clock_(), records);
  Completed(records);
  records.swap(completed_);
  return records;
}

void TrafficRecorder::SetGap(int64_t gapMicros) {
  std::lock_guard lock(mutex_);
  framer_.SetGap(gapMicros);
}

void TrafficRecorder::StartCapture(const std::string& fileName, CaptureFormat format, TimeFormat timeFormat) {
  StopCapture();
  // Opened outside the lock, so a slow file does not hold up the channel. If this throws, the old
  // capture is already stopped and none runs.
  auto capture = std::make_unique<Capture>(fileName, format, timeFormat);
  std::lock_guard lock(mutex_);
  capture_ = std::move(capture);
}

std::optional<Capture::Failure> TrafficRecorder::StopCapture() {
  std::unique_ptr<Capture> capture;
  {
    std::vector<Record> records;
    std::lock_guard lock(mutex_);
    framer_.Flush(records);
    Completed(records);
    // Taken out under the lock, after the flushed records went in; from here no other call can
    // reach it, and Stop runs without blocking the channel.
    capture.swap(capture_);
  }
  if (!capture) return std::nullopt;
  return capture->Stop();
}

bool TrafficRecorder::Capturing() const {
  std::lock_guard lock(mutex_);
  return capture_ != nullptr;
}

std::optional<Capture::Failure> TrafficRecorder::TakeCaptureFailure() {
  {
    std::lock_guard lock(mutex_);
    if (!capture_ || !capture_->Failed()) return std::nullopt;
  }
  // The lock is released first, since StopCapture takes the same non-recursive mutex.
  return StopCapture();
}

}  // namespace monitor
