/*
 * Checks the translation of a DCB into terminal settings without opening a device. CheckDcb
 * decides whether a block is valid, PlanTermios turns a valid one into a TtyTermios, and
 * ReadBackMatches compares the planned settings with those a driver kept. The tables start from
 * one default block and change only what a case is about.
 */
#include "comm/tty/line_settings.h"

#include "comm/core/dcb_rules.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

namespace comm::detail {
namespace {

// The tables often pass plain 0 for parity and stop, which means NOPARITY and ONESTOPBIT. The two
// flow characters differ because CheckDcb refuses equal ones when DCB_fOutX is set.
DCB Block(BYTE size = 8, BYTE parity = NOPARITY, BYTE stop = ONESTOPBIT, DWORD flags = DCB_fBinary) {
  DCB dcb;
  dcb.BaudRate = 9600;
  dcb.Flags = flags;
  dcb.ByteSize = size;
  dcb.Parity = parity;
  dcb.StopBits = stop;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  return dcb;
}

// Moves a mode number into its field within Flags. The value is not masked, which lets a case
// build the invalid mode 3.
constexpr DWORD Dtr(DWORD mode) { return mode << DCB_fDtrControlShift; }
constexpr DWORD Rts(DWORD mode) { return mode << DCB_fRtsControlShift; }

struct FrameCase {
  std::string name;
  DCB dcb;
  tcflag_t cflag;  // expected among CSIZE | CSTOPB | PARENB | PARODD | CMSPAR
};

class FrameBits : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBits, BuildsTheCharacterFrame) {
  ASSERT_EQ(CheckDcb(GetParam().dcb), ERROR_SUCCESS);
  const TtyTermios t = PlanTermios(GetParam().dcb, TtyTermios{}, true);
  // The mask leaves out cflag bits that have nothing to do with the character frame, so they
  // cannot fail a case.
  EXPECT_EQ(t.cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), GetParam().cflag);
}

// Mark and space parity both need CMSPAR, and PARODD tells them apart: set for mark, clear for
// space. CSTOPB stands for two stop bits, but for one and a half when the frame has five data
// bits.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameBits,
    ::testing::Values(FrameCase{"Eight_None_One", Block(8), CS8},
                      FrameCase{"Seven_Even_Two", Block(7, EVENPARITY, TWOSTOPBITS), CS7 | PARENB | CSTOPB},
                      FrameCase{"Six_Odd_One", Block(6, ODDPARITY), CS6 | PARENB | PARODD},
                      FrameCase{"Five_Mark_OneAndHalf", Block(5, MARKPARITY, ONE5STOPBITS),
                                CS5 | PARENB | PARODD | CMSPAR | CSTOPB},
                      FrameCase{"Eight_Space_One", Block(8, SPACEPARITY), CS8 | PARENB | CMSPAR}),
    [](const auto& p) { return p.param.name; });

struct ModeCase {
  std::string name;
  DCB dcb;
  DWORD result;
};

class Modes : public ::testing::TestWithParam<ModeCase> {};

// The one check every block passes before a transport sees it.
TEST_P(Modes, RefusesOnlyInvalidBlocks) { EXPECT_EQ(CheckDcb(GetParam().dcb), GetParam().result); }

constexpr DWORD kOk = ERROR_SUCCESS;
constexpr DWORD kBad = ERROR_INVALID_PARAMETER;
const DWORD kHardware = DCB_fBinary | DCB_fOutxCtsFlow | Rts(RTS_CONTROL_HANDSHAKE);

// Stop bits are judged together with the data size: one and a half is refused with eight bits, and
// two is refused with five. SameXonAndXoff sets XoffChar to 17, the value XonChar already has,
// with output flow switched on.
INSTANTIATE_TEST_SUITE_P(
    Table, Modes,
    ::testing::Values(
        ModeCase{"Defaults", Block(), kOk},
        ModeCase{"CtsFlowWithRtsHandshake", Block(8, 0, 0, kHardware), kOk},
        // Left to the device core, which drives them through the lines.
        ModeCase{"RtsHandshakeWithoutCtsFlow", Block(8, 0, 0, DCB_fBinary | Rts(RTS_CONTROL_HANDSHAKE)), kOk},
        ModeCase{"RtsToggle", Block(8, 0, 0, DCB_fBinary | Rts(RTS_CONTROL_TOGGLE)), kOk},
        ModeCase{"DtrHandshake", Block(8, 0, 0, DCB_fBinary | Dtr(DTR_CONTROL_HANDSHAKE)), kOk},
        ModeCase{"DsrFlowAndSensitivity", Block(8, 0, 0, DCB_fBinary | DCB_fOutxDsrFlow | DCB_fDsrSensitivity), kOk},
        ModeCase{"OneAndHalfStopWithEightBits", Block(8, 0, ONE5STOPBITS), kBad},
        ModeCase{"TwoStopWithFiveBits", Block(5, 0, TWOSTOPBITS), kBad},
        ModeCase{"FourDataBits", Block(4), kBad},
        ModeCase{"NineDataBits", Block(9), kBad},
        ModeCase{"UnknownParity", Block(8, 5), kBad},
        ModeCase{"UnknownStopBits", Block(8, 0, 3), kBad},
        ModeCase{"ZeroBaud", [] { DCB d = Block(); d.BaudRate = 0; return d; }(), kBad},
        ModeCase{"DtrModeThree", Block(8, 0, 0, DCB_fBinary | Dtr(3)), kBad},
        ModeCase{"SameXonAndXoff", [] { DCB d = Block(8, 0, 0, DCB_fBinary | DCB_fOutX); d.XoffChar = 17; return d; }(),
                 kBad}),
    [](const auto& p) { return p.param.name; });

// CRTSCTS turns on both directions at once, so a block asking for the RTS handshake alone must not
// set it, or output would start to obey CTS too.
TEST(LinePlan, HardwareFlowIsTheKernelsOnlyWithCtsOutputFlow) {
  EXPECT_FALSE(PlanTermios(Block(8, 0, 0, DCB_fBinary | Dtr(DTR_CONTROL_ENABLE)), TtyTermios{}, true).cflag & CRTSCTS);
  EXPECT_TRUE(PlanTermios(Block(8, 0, 0, kHardware), TtyTermios{}, true).cflag & CRTSCTS);
  EXPECT_FALSE(PlanTermios(Block(8, 0, 0, DCB_fBinary | Rts(RTS_CONTROL_HANDSHAKE)), TtyTermios{}, true).cflag &
               CRTSCTS);
}

TEST(ReadBack, RevertedSettingsAreCaughtExceptWhatAPtyForces) {
  const TtyTermios wanted =
      PlanTermios(Block(7, EVENPARITY, TWOSTOPBITS, DCB_fBinary | DCB_fParity), TtyTermios{}, false);

  TtyTermios ptyLike = wanted;  // the pty's own reversions
  // The plan asked for seven bits with parity, and the result has eight without. That is accepted
  // only when the caller says the device is a pseudo-terminal.
  ptyLike.cflag = (ptyLike.cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  EXPECT_TRUE(ReadBackMatches(wanted, ptyLike, /*pseudoTerminal=*/true));
  EXPECT_FALSE(ReadBackMatches(wanted, ptyLike, /*pseudoTerminal=*/false));

  TtyTermios quantised = wanted;
  // 9615 is about 0.16 percent away from the 9600 asked for and passes, while 38400, four times
  // the rate, does not.
  quantised.speed = 9615;  // a divider's nearest rate
  EXPECT_TRUE(ReadBackMatches(wanted, quantised, false));
  TtyTermios otherSpeed = wanted;
  otherSpeed.speed = 38400;
  EXPECT_FALSE(ReadBackMatches(wanted, otherSpeed, true));
  TtyTermios noStopBit = wanted;
  noStopBit.cflag &= ~static_cast<tcflag_t>(CSTOPB);
  // Passing true here shows that the pty allowance does not stretch to a lost stop bit; the speed
  // and INPCK checks do the same.
  EXPECT_FALSE(ReadBackMatches(wanted, noStopBit, true));
  TtyTermios noInpck = wanted;
  noInpck.iflag &= ~static_cast<tcflag_t>(INPCK);
  EXPECT_FALSE(ReadBackMatches(wanted, noInpck, true));
}

}  // namespace
}  // namespace comm::detail
