// In-process virtual serial ports, wired in pairs like a null-modem cable:
// bytes written on one end arrive at the other; DTR drives the far end's DSR
// and DCD, RTS drives the far end's CTS. They open by name through CreateFile
// like any device, so the tester and the tests run without hardware.
#pragma once

#include <string>
#include <vector>

#include "comm.h"

namespace comm::virt {

// The pairs every process has: "VCOM1" <-> "VCOM2" and "VCOM3" <-> "VCOM4",
// those of their ends that are plugged in, under their present names.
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
// loses its device exactly as a hung-up tty does (EV_ERR once, CE_IOE from
// then on; what it received before stays readable), the name opens no more
// (ERROR_FILE_NOT_FOUND), PortNames() leaves it out and device watches see it
// removed. The far end sees what a null-modem partner of a pulled adapter
// sees: its DSR, DCD and CTS drop (EV_DSR, EV_RLSD, EV_CTS), and what it
// sends goes nowhere. PlugBack: the end is there again, closed, under
// `asName` when given (a free, valid name: the kernel may hand out another),
// and watches see it added. A handle still open on the unplugged end stays
// dead: it never reaches the new device. False for an unknown name, or one
// not unplugged / already plugged in.
//
// Every end has an identity (IdentifyDevice, notices) that survives a
// rename: vendor "vcom", product "pair", serial number the name the end was
// created with ("VCOM1"), interface "00".
bool Unplug(const std::string& port);
bool PlugBack(const std::string& port, const std::string& asName = "");

}  // namespace comm::virt
