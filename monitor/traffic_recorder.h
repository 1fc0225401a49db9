// The monitor's end of a channel: takes what the channel tells it (the
// sink), frames it into records by the clock, feeds a capture as the bytes
// arrive, and hands completed records to the view once a frame.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitor/capture.h"
#include "monitor/framer.h"
#include "monitor/traffic_sink.h"

namespace monitor {

// The wall clock and the monotonic clock, read now.
Instant ClockNow();

class TrafficRecorder final : public TrafficSink {
 public:
  using Clock = std::function<Instant()>;
  explicit TrafficRecorder(int64_t gapMicros, Clock clock = ClockNow);
  ~TrafficRecorder();

  void Sent(std::string_view bytes) override;
  void Received(std::string_view bytes) override;
  void LineChanged(LineEvent event, bool on) override;

  // The records completed by now (a received one once its gap has passed).
  std::vector<Record> TakeRecords();
  void SetGap(int64_t gapMicros);

  // Starts a capture (stopping one that runs); throws std::system_error when
  // the file cannot be opened. A capture goes on across the channel's close
  // and re-open until stopped.
  void StartCapture(const std::string& fileName, CaptureFormat format, TimeFormat timeFormat);
  // Completes the received record, writes everything out and closes the
  // file. The failure that stopped the capture earlier, if any.
  std::optional<Capture::Failure> StopCapture();
  bool Capturing() const;
  // A capture that failed is stopped here and its failure returned, once.
  std::optional<Capture::Failure> TakeCaptureFailure();

 private:
  void Completed(std::vector<Record>& records);  // under mutex_

  Clock clock_;
  mutable std::mutex mutex_;
  Framer framer_;
  std::vector<Record> completed_;
  std::unique_ptr<Capture> capture_;
};

}  // namespace monitor
