// What a channel tells its monitor: each write the user makes, each chunk of
// bytes received and each event of its lines and its port. Any thread may
// call; the calls of one channel come in the order they happened.
#pragma once

#include <string_view>

#include "monitor/record.h"

namespace monitor {

class TrafficSink {
 public:
  virtual void Sent(std::string_view bytes) = 0;
  virtual void Received(std::string_view bytes) = 0;
  // `on`: the line's new level for DSR, CTS, DCD, RING, DTR and RTS; unused
  // for the rest.
  virtual void LineChanged(LineEvent event, bool on) = 0;

 protected:
  ~TrafficSink() = default;
};

}  // namespace monitor
