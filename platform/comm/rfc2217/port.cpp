/*
 * Keeps, for each setting, what was asked, what the server acknowledged and how many answers are
 * still due. The Request methods append commands to the caller's buffer, and those for line
 * settings and controls also record the question through Ask. Notices come in through Apply, which
 * settles questions through Answer or turns modem and line state into event and error bits.
 * LineAnswered and LineAsAsked then judge the last line request, and ReadBack copies the
 * acknowledged values into a DCB.
 */
#include "comm/rfc2217/port.h"

#include <algorithm>

namespace comm::detail {

using rfc2217::Command;
using rfc2217::Control;
using rfc2217::ControlGroup;

// The option's modem levels sit where the layer's MS_* bits do.
static_assert(rfc2217::kModemCts == MS_CTS_ON && rfc2217::kModemDsr == MS_DSR_ON && rfc2217::kModemRing == MS_RING_ON &&
              rfc2217::kModemCarrier == MS_RLSD_ON);

std::optional<LineRequest> LineRequestOf(const DCB& dcb) {
  const bool cts = dcb.Flags & DCB_fOutxCtsFlow;
  const bool xon = dcb.Flags & DCB_fOutX;
  // The option has one output flow value, so a block wanting both kinds cannot be expressed.
  if (cts && xon) return std::nullopt;
  LineRequest line;
  line.baud = dcb.BaudRate;
  line.dataSize = dcb.ByteSize;
  // DCB parity counts from 0 and the option's from 1, where 0 means "ask": NOPARITY (0) becomes
  // kNone (1), SPACEPARITY (4) becomes kSpace (5).
  line.parity = static_cast<rfc2217::Parity>(dcb.Parity + 1);
  line.stopSize = dcb.StopBits == TWOSTOPBITS    ? rfc2217::StopSize::kTwo
                  : dcb.StopBits == ONE5STOPBITS ? rfc2217::StopSize::kOneAndHalf
                                                 : rfc2217::StopSize::kOne;
  line.flowOut = cts ? Control::kFlowHardware : xon ? Control::kFlowXonXoff : Control::kFlowNone;
  line.flowIn = (dcb.Flags & DCB_fInX) ? Control::kFlowInXonXoff : Control::kFlowInNone;
  return line;
}

std::optional<Control> ControlOf(DWORD escapeFunction) {
  switch (escapeFunction) {
    case SETDTR:
      return Control::kDtrOn;
    case CLRDTR:
      return Control::kDtrOff;
    case SETRTS:
      return Control::kRtsOn;
    case CLRRTS:
      return Control::kRtsOff;
    case SETBREAK:
      return Control::kBreakOn;
    case CLRBREAK:
      return Control::kBreakOff;
    default:
      return std::nullopt;
  }
}

// With `replace` the count restarts at one, forgetting answers still due; otherwise it grows by
// one, so DTR on then off awaits two answers. It stops at 0xFFFF rather than wrapping to 0, which
// would make the remaining answers look unasked. `asked` keeps only the latest value.
void Rfc2217Port::Ask(Setting setting, std::uint32_t value, bool replace) {
  Value& v = settings_[setting];
  v.awaited = replace ? 1 : static_cast<std::uint16_t>(std::min<unsigned>(v.awaited + 1u, 0xFFFFu));
  v.asked = value;
}

void Rfc2217Port::Answer(Setting setting, std::optional<std::uint32_t> value) {
  Value& v = settings_[setting];
  // ser2net 4.3 answers FLOWCONTROL-SUSPEND and -RESUME with "SET-CONTROL 1"
  // (no flow control) whatever the flow control is: only an answer some
  // request waits for is read back.
  if (v.awaited == 0) {
    ++unasked_;
    return;
  }
  --v.awaited;
  // The latest answer wins, and nullopt erases an earlier value, so a state that became unknown
  // does not linger as known.
  v.acknowledged = value;
}

void Rfc2217Port::RequestLine(const LineRequest& line, std::vector<std::uint8_t>& out) {
  rfc2217::AppendBaudRate(out, line.baud);
  rfc2217::AppendCommand(out, Command::kSetDataSize, line.dataSize);
  rfc2217::AppendCommand(out, Command::kSetParity, static_cast<std::uint8_t>(line.parity));
  rfc2217::AppendCommand(out, Command::kSetStopSize, static_cast<std::uint8_t>(line.stopSize));
  rfc2217::AppendCommand(out, Command::kSetControl, static_cast<std::uint8_t>(line.flowOut));
  rfc2217::AppendCommand(out, Command::kSetControl, static_cast<std::uint8_t>(line.flowIn));
  // A setting the server never answers (ser2net 4.3 on a device that cannot
  // take it, e.g. 1.5 stop bits) would otherwise wait under every later request.
  Ask(kBaud, line.baud, true);
  Ask(kDataSize, line.dataSize, true);
  Ask(kParity, static_cast<std::uint8_t>(line.parity), true);
  Ask(kStopSize, static_cast<std::uint8_t>(line.stopSize), true);
  Ask(kFlowOut, static_cast<std::uint8_t>(line.flowOut), true);
  Ask(kFlowIn, static_cast<std::uint8_t>(line.flowIn), true);
}

// kSettings is both the size of the array and the result for "no such setting", so callers must
// test for it before indexing settings_.
Rfc2217Port::Setting Rfc2217Port::SettingOf(ControlGroup group) {
  switch (group) {
    case ControlGroup::kFlowOut:
      return kFlowOut;
    case ControlGroup::kBreak:
      return kBreak;
    case ControlGroup::kDtr:
      return kDtr;
    case ControlGroup::kRts:
      return kRts;
    case ControlGroup::kFlowIn:
      return kFlowIn;
    case ControlGroup::kUnknown:
      break;
  }
  return kSettings;
}

void Rfc2217Port::RequestControl(Control control, std::vector<std::uint8_t>& out) {
  const auto value = static_cast<std::uint8_t>(control);
  rfc2217::AppendCommand(out, Command::kSetControl, value);
  const Setting setting = SettingOf(rfc2217::GroupOf(value));
  // Counted, not replaced: several toggles may be on their way at once, each with its own answer.
  // A control of no known group is sent but not tracked.
  if (setting != kSettings) Ask(setting, value, false);
}

void Rfc2217Port::RequestPurge(bool output, bool input, std::vector<std::uint8_t>& out) {
  // With neither direction chosen nothing is sent, since the option has no value for an empty
  // purge.
  if (!output && !input) return;
  const rfc2217::Purge purge = output && input ? rfc2217::Purge::kBoth
                               : input         ? rfc2217::Purge::kReceive
                                               : rfc2217::Purge::kTransmit;
  rfc2217::AppendCommand(out, Command::kPurgeData, static_cast<std::uint8_t>(purge));
}

void Rfc2217Port::RequestFlow(bool suspend, std::vector<std::uint8_t>& out) {
  rfc2217::AppendCommand(out, suspend ? Command::kFlowControlSuspend : Command::kFlowControlResume);
}

void Rfc2217Port::RequestNotifications(std::vector<std::uint8_t>& out) {
  // These four bits make 0x1E. Data-ready and the two register-empty bits stay masked, as Apply
  // has no use for them.
  rfc2217::AppendCommand(
      out, Command::kSetLineStateMask,
      rfc2217::kLineBreak | rfc2217::kLineFramingError | rfc2217::kLineParityError | rfc2217::kLineOverrunError);
  rfc2217::AppendCommand(out, Command::kSetModemStateMask, 0xFF);
}

namespace {

// Takes a bit from either nibble, so it serves both the server's change bits and a difference of
// levels.
DWORD ModemEvents(std::uint8_t bits) {
  DWORD ev = 0;
  if (bits & (rfc2217::kModemCtsChanged | rfc2217::kModemCts)) ev |= EV_CTS;
  if (bits & (rfc2217::kModemDsrChanged | rfc2217::kModemDsr)) ev |= EV_DSR;
  if (bits & (rfc2217::kModemRingTrailingEdge | rfc2217::kModemRing)) ev |= EV_RING;
  if (bits & (rfc2217::kModemCarrierChanged | rfc2217::kModemCarrier)) ev |= EV_RLSD;
  return ev;
}

}  // namespace

void Rfc2217Port::Apply(const rfc2217::Notice& notice, PortChanges& changes) {
  switch (notice.command) {
    case Command::kSetBaudRate:
      Answer(kBaud, notice.value);
      break;
    case Command::kSetDataSize:
      Answer(kDataSize, notice.value);
      break;
    case Command::kSetParity:
      Answer(kParity, notice.value);
      break;
    case Command::kSetStopSize:
      Answer(kStopSize, notice.value);
      break;
    case Command::kSetControl: {
      const auto value = static_cast<std::uint8_t>(notice.value);
      const Setting setting = SettingOf(rfc2217::GroupOf(value));
      // An unknown control value has no slot to settle, so it is only counted.
      if (setting == kSettings) {
        ++unasked_;
        break;
      }
      // ser2net 4.3 answers a DTR or RTS question with the question itself
      // (7, 10): the state is not known.
      Answer(setting, rfc2217::IsAsk(value) ? std::nullopt : std::optional<std::uint32_t>(value));
      break;
    }
    case Command::kNotifyModemState: {
      const auto bits = static_cast<std::uint8_t>(notice.value);
      const DWORD levels = bits & 0xF0u;
      // The change bits where the server sends them; where it sends none
      // (pyserial's first notice, ser2net's), what differs from the last.
      DWORD ev = ModemEvents(bits & 0x0Fu);
      // Going from CTS (0x10) to CTS and DSR (0x30) differs by 0x20 and raises EV_DSR. The first
      // notice has nothing to be compared with, as the initial 0 is not a reported state. A change
      // seen both ways sets the same bit once.
      if (modemKnown_) ev |= ModemEvents(static_cast<std::uint8_t>(levels ^ modemLevels_));
      changes.events |= ev;
      modemLevels_ = levels;
      modemKnown_ = true;
      break;
    }
    case Command::kNotifyLineState: {
      const auto bits = static_cast<std::uint8_t>(notice.value);
      DWORD errors = 0;
      if (bits & rfc2217::kLineOverrunError) errors |= CE_OVERRUN;
      if (bits & rfc2217::kLineParityError) errors |= CE_RXPARITY;
      if (bits & rfc2217::kLineFramingError) errors |= CE_FRAME;
      // Tested before CE_BREAK is added, so a break on its own raises EV_BREAK without EV_ERR.
      if (errors) changes.events |= EV_ERR;
      if (bits & rfc2217::kLineBreak) {
        errors |= CE_BREAK;
        changes.events |= EV_BREAK;
      }
      changes.lineErrors |= errors;
      break;
    }
    case Command::kFlowControlSuspend:
      outputSuspended_ = true;
      break;
    case Command::kFlowControlResume:
      outputSuspended_ = false;
      break;
    default:
      // The masks' and PURGE-DATA's acknowledgements mean nothing more (ser2net
      // 4.3 answers a mask with a notification instead, pyserial not at all);
      // SIGNATURE is the client's.
      break;
  }
}

// A setting never asked for awaits nothing, so this is also true before the first RequestLine.
bool Rfc2217Port::LineAnswered() const {
  for (Setting s : {kBaud, kDataSize, kParity, kStopSize, kFlowOut})
    if (settings_[s].awaited > 0) return false;
  return true;
}

bool Rfc2217Port::LineAsAsked() const {
  for (Setting s : {kBaud, kDataSize, kParity, kStopSize, kFlowOut})
    if (settings_[s].acknowledged != settings_[s].asked) return false;
  // Matching values are not enough: after a repeated request for 9600, the earlier acknowledgement
  // already equals it while the new answer is still due.
  return LineAnswered();
}

void Rfc2217Port::ReadBack(DCB& dcb) const {
  if (const auto& baud = settings_[kBaud].acknowledged) dcb.BaudRate = *baud;
  if (const auto& size = settings_[kDataSize].acknowledged) dcb.ByteSize = static_cast<BYTE>(*size);
  // The range check keeps out 0, which would become 255 after the subtraction, and values that a
  // DCB has no parity for.
  if (const auto& parity = settings_[kParity].acknowledged; parity && *parity >= 1 && *parity <= 5)
    dcb.Parity = static_cast<BYTE>(*parity - 1);
  // Mapped by name because the numbering differs: the option has two stop bits as 2 and one and a
  // half as 3, the DCB 2 and 1.
  if (const auto& stop = settings_[kStopSize].acknowledged; stop && *stop >= 1 && *stop <= 3)
    dcb.StopBits = *stop == 1 ? ONESTOPBIT : *stop == 2 ? TWOSTOPBITS : ONE5STOPBITS;
  if (const auto& flow = settings_[kFlowOut].acknowledged) {
    // Both bits are cleared first, so any acknowledged value other than hardware or XON/XOFF, such
    // as DCD flow (17), reads back as neither.
    dcb.Flags &= ~(DCB_fOutxCtsFlow | DCB_fOutX);
    if (*flow == static_cast<std::uint8_t>(Control::kFlowHardware)) dcb.Flags |= DCB_fOutxCtsFlow;
    if (*flow == static_cast<std::uint8_t>(Control::kFlowXonXoff)) dcb.Flags |= DCB_fOutX;
  }
}

std::optional<std::uint8_t> Rfc2217Port::Acknowledged(ControlGroup group) const {
  const Setting setting = SettingOf(group);
  if (setting == kSettings) return std::nullopt;
  const auto& v = settings_[setting].acknowledged;
  // The narrowing loses nothing: Apply stores SET-CONTROL answers from a single byte.
  return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}

}  // namespace comm::detail
