/*
 * Turns a set of events into handler calls on the port, walking kComEventBits so that the table's
 * order decides which runs first.
 */
#include "com_event_order.h"

#include "com_port.h"

namespace serial {

bool DeliverComEvents(TCustomComPort& port, TComEvents events, const std::atomic<bool>* closed) {
  for (auto [event, bit] : kComEventBits) {
    if (!events.Contains(event)) continue;
    switch (event) {
      case evError: port.HandleError(); break;
      case evRxChar: port.HandleRxChar(); break;
      case evTxEmpty: port.HandleTxEmpty(); break;
      case evBreak: port.HandleBreak(); break;
      case evRing: port.HandleRing(); break;
      case evCTS: port.HandleCTSChange(); break;
      case evDSR: port.HandleDSRChange(); break;
      case evRxFlag: port.HandleRxFlag(); break;
      case evRLSD: port.HandleRLSDChange(); break;
      case evRx80Full: port.HandleRx80Full(); break;
    }
    // Checked after each handler, before the port is used again; with a null `closed` the whole
    // set runs.
    if (closed && closed->load()) return false;
  }
  return true;
}

}  // namespace serial
