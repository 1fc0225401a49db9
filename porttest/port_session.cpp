#include "port_session.h"

namespace porttest {

PortSession::PortSession(serial::TCustomComPort& port)
    : port_(port),
      syncMethod_(port.SyncMethod()),
      onRxChar_(port.OnRxChar),
      onError_(port.OnError),
      onBreak_(port.OnBreak) {
  port_.SetSyncMethod(serial::smNone);
}

PortSession::~PortSession() {
  try {
    port_.ClosePort();
  } catch (...) {
    // A port lost mid-test may fail to close cleanly; it is closed all the same.
  }
  port_.OnRxChar = onRxChar_;
  port_.OnError = onError_;
  port_.OnBreak = onBreak_;
  try {
    port_.SetSyncMethod(syncMethod_);
  } catch (...) {
  }
}

}  // namespace porttest
