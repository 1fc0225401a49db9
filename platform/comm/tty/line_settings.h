// A device-control block turned into kernel tty settings, and the check that
// the driver kept what was asked. The block is checked once, by the device
// core (CheckDcb), which also owns the DTR and RTS levels of every mode.
#pragma once

#include "comm/comm.h"
#include "comm/tty/termios2.h"

namespace comm::detail {

// What the open device can do, probed once when it is opened.
struct TtyCaps {
  bool modemLines = false;      // TIOCMGET works (a pseudo-terminal answers ENOTTY)
  bool lineCounters = false;    // TIOCGICOUNT works
  bool lineStatus = false;      // TIOCSERGETLSR works (shift register state)
  bool pseudoTerminal = false;  // forces 8 data bits and no parity, empties output at once
};

// Raw mode as the device layer keeps it: no line editing, echo, signals or
// output processing; reads return at once (O_NONBLOCK with VMIN=1, VTIME=0,
// so that only a hang-up reads as 0 bytes); the receiver on
// and modem control lines not needed to receive; with `markErrors` PARMRK,
// so that a break never reads as a data byte and FF is unambiguous.
void MakeRaw(TtyTermios& t, bool markErrors);

// A pseudo-terminal never receives a break or a damaged byte, and PARMRK
// would move the kernel's receiving off its raw path (about three times the
// kernel's work per byte): its input is read unmarked.
inline bool MarksLineErrors(const TtyCaps& caps) { return !caps.pseudoTerminal; }

// The settings for a valid `dcb` on top of `current` (see the table in the .cpp).
TtyTermios PlanTermios(const DCB& dcb, const TtyTermios& current, bool markErrors);

// Whether the driver kept the settings that matter, as read back after a set.
bool ReadBackMatches(const TtyTermios& wanted, const TtyTermios& got, bool pseudoTerminal);

}  // namespace comm::detail
