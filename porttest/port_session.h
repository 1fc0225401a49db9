// A closed port opened for a test: handlers run on the event thread while it
// lasts; at its end the port is closed and the caller's handlers and
// SyncMethod are back.
#pragma once

#include "serial/com_port.h"

namespace porttest {

class PortSession {
 public:
  // Keeps the handlers, switches to smNone; Open() opens with what was set.
  explicit PortSession(serial::TCustomComPort& port);
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  void Open() { port_.OpenPort(); }
  serial::TCustomComPort& Port() { return port_; }

 private:
  serial::TCustomComPort& port_;
  serial::TSyncMethod syncMethod_;
  serial::TRxCharEvent onRxChar_;
  serial::TComErrorEvent onError_;
  serial::TNotifyEvent onBreak_;
};

}  // namespace porttest
