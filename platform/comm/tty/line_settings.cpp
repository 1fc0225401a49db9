#include "comm/tty/line_settings.h"

#include <termios.h>

#include <cstdlib>

namespace comm::detail {

// How each mode of the block is carried out:
//
//  block setting                      here
//  --------------------------------   ----------------------------------------
//  BaudRate                           BOTHER with the exact rate
//  ByteSize, Parity, StopBits         CS5..CS8, PARENB/PARODD (mark and space
//                                     with CMSPAR), CSTOPB (1.5 with CS5)
//  fOutxCtsFlow                       CRTSCTS: only the driver can stop output
//                                     at the byte when CTS drops
//  fOutX / fInX                       IXON / IXOFF with VSTART/VSTOP (the
//                                     core sends XOFF/XON by its own queue's
//                                     limits; IXOFF covers the kernel's buffer)
//  fParity                            INPCK (PARMRK is on wherever errors
//                                     can arrive: not on a pseudo-terminal)
//  DTR and RTS, every mode,           no kernel flag: the device core drives
//  fOutxDsrFlow, fDsrSensitivity      them through Escape and ModemStatus
//  fTXContinueOnXoff                  ignored: the kernel has no such switch
//  fNull, fErrorChar, EvtChar,        applied by the device core on its queue
//  XonLim, XoffLim, fAbortOnError
//
// A pseudo-terminal forces 8 data bits and no parity, which the read-back
// takes as they are.

namespace {

tcflag_t DataBitsFlag(BYTE size) {
  switch (size) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

void MakeRaw(TtyTermios& t, bool markErrors) {
  t.iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                     IXANY | IUCLC | IMAXBEL | INPCK | PARMRK);
  if (markErrors) t.iflag |= PARMRK;
  t.oflag &= ~static_cast<tcflag_t>(OPOST);
  t.lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.cflag |= CREAD | CLOCAL;
  // VMIN 1: with 0 the kernel answers an empty read with 0 even under
  // O_NONBLOCK, which looks like a hang-up; with 1 it answers EAGAIN. The
  // descriptor stays non-blocking, so no read ever waits.
  t.cc[VMIN] = 1;
  t.cc[VTIME] = 0;
}

TtyTermios PlanTermios(const DCB& dcb, const TtyTermios& current, bool markErrors) {
  const bool ctsFlow = dcb.Flags & DCB_fOutxCtsFlow;
  TtyTermios t = current;
  MakeRaw(t, markErrors);
  t.speed = dcb.BaudRate;

  t.cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.cflag |= DataBitsFlag(dcb.ByteSize);
  if (dcb.StopBits != ONESTOPBIT) t.cflag |= CSTOPB;  // with CS5 this is 1.5 stop bits
  switch (dcb.Parity) {
    case ODDPARITY: t.cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.cflag |= PARENB; break;
    case MARKPARITY: t.cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (ctsFlow) t.cflag |= CRTSCTS;

  if (dcb.Flags & DCB_fParity) t.iflag |= INPCK;
  if (dcb.Flags & DCB_fOutX) t.iflag |= IXON;
  if (dcb.Flags & DCB_fInX) t.iflag |= IXOFF;
  t.cc[VSTART] = static_cast<std::uint8_t>(dcb.XonChar);
  t.cc[VSTOP] = static_cast<std::uint8_t>(dcb.XoffChar);
  return t;
}

bool ReadBackMatches(const TtyTermios& wanted, const TtyTermios& got, bool pseudoTerminal) {
  // Adapters that derive the rate from a clock divider land near, not on, it.
  constexpr double kSpeedTolerance = 0.03;
  const double diff = std::abs(static_cast<double>(got.speed) - static_cast<double>(wanted.speed));
  if (diff > kSpeedTolerance * static_cast<double>(wanted.speed)) return false;

  tcflag_t cflagMask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
  // A pseudo-terminal always reads back 8 data bits and no parity.
  if (pseudoTerminal) cflagMask &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  if ((wanted.cflag & cflagMask) != (got.cflag & cflagMask)) return false;

  const tcflag_t iflagMask = INPCK | PARMRK | IXON | IXOFF;
  if ((wanted.iflag & iflagMask) != (got.iflag & iflagMask)) return false;
  if ((wanted.iflag & (IXON | IXOFF)) &&
      (wanted.cc[VSTART] != got.cc[VSTART] || wanted.cc[VSTOP] != got.cc[VSTOP]))
    return false;
  return true;
}

}  // namespace comm::detail
