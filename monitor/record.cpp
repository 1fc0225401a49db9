/*
 * Turns an event into the words shown for it, adding the new level when the event is a line's
 * edge.
 */
#include "monitor/record.h"

namespace monitor {
namespace {

// Decides who gets "on" or "off". A new line event must be added here, or it falls to the default
// and its level is not shown.
bool IsLine(LineEvent event) {
  switch (event) {
    case LineEvent::Dsr:
    case LineEvent::Cts:
    case LineEvent::Dcd:
    case LineEvent::Ring:
    case LineEvent::Dtr:
    case LineEvent::Rts:
      return true;
    default:
      return false;
  }
}

const char* NameOf(LineEvent event) {
  switch (event) {
    case LineEvent::Dsr: return "DSR";
    case LineEvent::Cts: return "CTS";
    case LineEvent::Dcd: return "DCD";
    case LineEvent::Ring: return "RING";
    case LineEvent::Dtr: return "DTR";
    case LineEvent::Rts: return "RTS";
    case LineEvent::Break: return "break";
    case LineEvent::FramingError: return "framing error";
    case LineEvent::ParityError: return "parity error";
    case LineEvent::Overrun: return "overrun";
    case LineEvent::RxOverflow: return "receive queue overflow";
    case LineEvent::Open: return "open";
    case LineEvent::Close: return "close";
    case LineEvent::Loss: return "loss";
    case LineEvent::Reconnect: return "reconnect";
  }
  // Reached only by a value that is none of the cases above.
  return "?";
}

}  // namespace

std::string EventWords(LineEvent event, bool on) {
  std::string words = NameOf(event);
  // For other events the level is ignored: Open reads "open" whatever is passed.
  if (IsLine(event)) words += on ? " on" : " off";
  return words;
}

}  // namespace monitor
