// In-process virtual serial ports, wired in pairs like a null-modem cable:
// bytes written on one end arrive at the other; DTR drives the far end's DSR
// and DCD, RTS drives the far end's CTS. They open by name through CreateFile
// like any device, so the tester and the tests run without hardware.
#pragma once

#include <string>
#include <vector>

#include "comm.h"

namespace comm::virt {

// The pairs every process has: "VCOM1" <-> "VCOM2" and "VCOM3" <-> "VCOM4".
std::vector<std::string> PortNames();

// Adds a further pair (for tests). Returns false if either name is taken.
bool CreatePair(const std::string& a, const std::string& b);

// Test controls, applied at the named end as if by its hardware. Each returns
// false for an unknown name.
bool PulseRing(const std::string& port);                 // EV_RING at this end
bool SendBreak(const std::string& port);                 // the far end sees a break (EV_BREAK, CE_BREAK)
bool InjectLineErrors(const std::string& port, DWORD ceErrors);  // CE_* bits raised at this end (EV_ERR)
// The far end receives `byte` marked with a parity (CE_RXPARITY) or framing
// (CE_FRAME) error, as a UART reports a corrupted character.
bool SendCorrupted(const std::string& port, BYTE byte, DWORD ceError);
bool SetCarrier(const std::string& port, bool on);        // forces this end's DCD level
bool HoldTransmitter(const std::string& port, bool hold); // output of this end stops leaving while held

// As if a USB adapter were pulled and plugged back in. Unplug: an open end
// loses its device (EV_ERR, CE_IOE, as a hung-up tty), the name opens no more
// and device watches see it removed. PlugBack: the end is there again, closed,
// under `asName` when given (the kernel may hand out another name), and
// watches see it added with the identity it had. False for an unknown name,
// or one not unplugged / already plugged in.
bool Unplug(const std::string& port);
bool PlugBack(const std::string& port, const std::string& asName = "");

}  // namespace comm::virt
