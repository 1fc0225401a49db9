// Wires every handler of a port and every callback of a link to a log.
#pragma once

#include <string>

#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial::testing {

// The result starts with a space, so it can be appended directly to an event name.
inline std::string OnOffText(bool on) { return on ? " on" : " off"; }

// Overwrites whatever handlers the port had. The log is kept by reference, so it must outlive
// every call of these handlers. A test that needs its own handler assigns it afterwards, which
// replaces the logging of that one event only.
inline void NarrateHandlers(TCustomComPort& port, EventLog& log) {
  using toolkit::TComponent;
  port.OnBeforeOpen = [&](TComponent*) { log.Add("OnBeforeOpen"); };
  port.OnAfterOpen = [&](TComponent*) { log.Add("OnAfterOpen"); };
  port.OnBeforeClose = [&](TComponent*) { log.Add("OnBeforeClose"); };
  port.OnAfterClose = [&](TComponent*) { log.Add("OnAfterClose"); };
  port.OnRxChar = [&](TComponent*, std::int32_t n) { log.Add("OnRxChar " + std::to_string(n)); };
  port.OnRxBuf = [&](TComponent*, const char* b, std::int32_t n) {
    // The data comes with a length and need not end in a zero, so the string is built from both.
    log.Add("OnRxBuf " + std::string(b, static_cast<std::size_t>(n)) + " " + std::to_string(n));
  };
  port.OnTxEmpty = [&](TComponent*) { log.Add("OnTxEmpty"); };
  port.OnBreak = [&](TComponent*) { log.Add("OnBreak"); };
  port.OnRing = [&](TComponent*) { log.Add("OnRing"); };
  port.OnRxFlag = [&](TComponent*) { log.Add("OnRxFlag"); };
  port.OnRx80Full = [&](TComponent*) { log.Add("OnRx80Full"); };
  port.OnCTSChange = [&](TComponent*, bool on) { log.Add("OnCTSChange" + OnOffText(on)); };
  port.OnDSRChange = [&](TComponent*, bool on) { log.Add("OnDSRChange" + OnOffText(on)); };
  port.OnRLSDChange = [&](TComponent*, bool on) { log.Add("OnRLSDChange" + OnOffText(on)); };
  // The error set is logged as its bits in decimal; a framing error alone gives "OnError 1".
  port.OnError = [&](TComponent*, TComErrors e) { log.Add("OnError " + std::to_string(e.ToBits())); };
}

// Every callback but RxBufNotify, which changes how received data is taken.
inline void NarrateLink(TComLink& link, EventLog& log, const std::string& name = "link") {
  using toolkit::TComponent;
  // The name is copied into each callback, since its default argument is a temporary that ends
  // with the call to this function. The log is captured by reference and must outlive the link's
  // use.
  link.ConnNotify = [&log, name](TComponent*, bool on) { log.Add(name + " Conn" + OnOffText(on)); };
  link.TxBufNotify = [&log, name](TComponent*, const char* b, std::int32_t n) {
    log.Add(name + " TxBuf " + std::string(b, static_cast<std::size_t>(n)));
  };
  link.TxEmptyNotify = [&log, name](TComponent*) { log.Add(name + " TxEmpty"); };
  link.RxFlagNotify = [&log, name](TComponent*) { log.Add(name + " RxFlag"); };
  link.CTSNotify = [&log, name](TComponent*, bool on) { log.Add(name + " CTS" + OnOffText(on)); };
  link.DSRNotify = [&log, name](TComponent*, bool on) { log.Add(name + " DSR" + OnOffText(on)); };
  link.RLSDNotify = [&log, name](TComponent*, bool on) { log.Add(name + " RLSD" + OnOffText(on)); };
  link.RingNotify = [&log, name](TComponent*) { log.Add(name + " Ring"); };
  // A write is logged as "Tx on", the data, then "Tx off", which lets a test check that the data
  // notice falls between the two.
  link.TxNotify = [&log, name](TComponent*, bool on) { log.Add(name + " Tx" + OnOffText(on)); };
  link.RxNotify = [&log, name](TComponent*, bool on) { log.Add(name + " Rx" + OnOffText(on)); };
}

}  // namespace serial::testing
