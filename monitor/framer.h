// Cuts traffic into records. Received bytes that follow each other within
// the gap join one record (devices that stream binary frames are cut by
// idle time, not by newlines); each write the user makes is one record; an
// event or a write closes the received record before it, so the timeline
// keeps its order. A stream that never pauses is cut every kMaxRecordBytes,
// so that it still shows and its memory stays bounded. The caller passes the time in, so no clock is read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "monitor/record.h"

namespace monitor {

class Framer {
 public:
  static constexpr size_t kMaxRecordBytes = 4096;

  explicit Framer(int64_t gapMicros) : gapMicros_(gapMicros) {}

  void SetGap(int64_t gapMicros) { gapMicros_ = gapMicros; }
  int64_t Gap() const { return gapMicros_; }

  // Each call appends the records it completes to `out`.
  void Received(std::string_view bytes, Instant now, std::vector<Record>& out);
  void Sent(std::string_view bytes, Instant now, std::vector<Record>& out);
  void Event(LineEvent event, bool on, Instant now, std::vector<Record>& out);
  // Completes the received record when the gap has passed by `now`.
  void Tick(Instant now, std::vector<Record>& out);
  // Completes the received record whatever the time (stop, close, exit).
  void Flush(std::vector<Record>& out);

 private:
  Record Start(Direction direction, Instant now);

  int64_t gapMicros_;
  std::optional<int64_t> openedMono_;
  std::optional<Record> pending_;  // received bytes still within the gap
  int64_t lastByteMono_ = 0;
};

}  // namespace monitor
