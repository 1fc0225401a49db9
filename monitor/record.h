// One row of a channel's traffic: bytes that went one way, or something the
// lines or the port did, with the moment it happened.
#pragma once

#include <cstdint>
#include <string>

namespace monitor {

// A moment as the caller's clock gives it: the wall clock (microseconds
// since the epoch, for the absolute time) and a monotonic clock
// (microseconds, for the time since the channel opened).
struct Instant {
  int64_t wallMicros = 0;
  int64_t monoMicros = 0;
};

enum class Direction { Sent, Received, Event };

enum class LineEvent {
  Dsr,            // edges the device gives: `on` is the new level
  Cts,
  Dcd,
  Ring,
  Dtr,            // set by the user: `on` is the new level
  Rts,
  Break,
  FramingError,
  ParityError,
  Overrun,
  RxOverflow,     // the receive queue overflowed
  Open,
  Close,
  Loss,
  Reconnect,
};

struct Record {
  Direction direction = Direction::Received;
  int64_t wallMicros = 0;
  int64_t sinceOpenMicros = 0;  // from the channel's open, or from the first record before any
  std::string bytes;            // Sent and Received only
  LineEvent event = LineEvent::Open;  // Event only
  bool on = false;              // the new level of a line's edge
};

// "DSR on", "framing error", "open": how an event reads in the view and the log.
std::string EventWords(LineEvent event, bool on);

}  // namespace monitor
