// What an RFC 2217 client knows of the access server's port: the settings it
// asked for and the values the server acknowledged (the port's read-back),
// the modem and line state the server notified, turned into the layer's
// MS_*, EV_* and CE_* bits, and whether the server asked us to hold output.
// Pure: requests are appended as bytes, notices applied as they are read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "comm/comm.h"
#include "comm/rfc2217/codec.h"

namespace comm::detail {

// A device-control block in RFC 2217's terms.
struct LineRequest {
  std::uint32_t baud = 0;
  std::uint8_t dataSize = 8;
  rfc2217::Parity parity = rfc2217::Parity::kNone;
  rfc2217::StopSize stopSize = rfc2217::StopSize::kOne;
  rfc2217::Control flowOut = rfc2217::Control::kFlowNone;
  rfc2217::Control flowIn = rfc2217::Control::kFlowInNone;

  bool operator==(const LineRequest&) const = default;
};

// nullopt for what the option cannot carry: CTS and XON/XOFF output flow
// control at once. As on a tty, the device core drives DTR, RTS and DSR
// flow control itself (through Escape and the modem status).
std::optional<LineRequest> LineRequestOf(const DCB& dcb);

// The SET-CONTROL value of an escape function; nullopt for SETXON / SETXOFF,
// which the option has no command for.
std::optional<rfc2217::Control> ControlOf(DWORD escapeFunction);

// What notices raised, to be ORed into the device's events and errors.
struct PortChanges {
  DWORD events = 0;      // EV_CTS, EV_DSR, EV_RING, EV_RLSD, EV_BREAK, EV_ERR
  DWORD lineErrors = 0;  // CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK
};

class Rfc2217Port {
 public:
  // SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE, then SET-CONTROL for output
  // and input flow control. Replaces whatever earlier request still waits.
  void RequestLine(const LineRequest& line, std::vector<std::uint8_t>& out);
  // SET-CONTROL: BREAK, DTR, RTS (or an "ask" value).
  void RequestControl(rfc2217::Control control, std::vector<std::uint8_t>& out);
  // PURGE-DATA of the server's buffers: `output` toward the device, `input` from it.
  static void RequestPurge(bool output, bool input, std::vector<std::uint8_t>& out);
  // FLOWCONTROL-SUSPEND / -RESUME: asks the server to hold or resume what it sends us.
  static void RequestFlow(bool suspend, std::vector<std::uint8_t>& out);
  // SET-LINESTATE-MASK to the error and break bits (the default mask is 0,
  // so nothing at all) and SET-MODEMSTATE-MASK to every bit.
  static void RequestNotifications(std::vector<std::uint8_t>& out);

  void Apply(const rfc2217::Notice& notice, PortChanges& changes);

  // Every line setting of the last RequestLine has its answer (input flow
  // control excepted: servers do not answer it, or answer a fixed value).
  bool LineAnswered() const;
  // ... and each answer is what was asked.
  bool LineAsAsked() const;
  // The acknowledged baud rate, data size, parity, stop bits and output flow
  // control written over `dcb`, where the server gave them.
  void ReadBack(DCB& dcb) const;
  // The value the server last acknowledged for a SET-CONTROL group (BREAK,
  // DTR, RTS, flow); nullopt before any, or when it answered with the "ask"
  // value (state unknown).
  std::optional<std::uint8_t> Acknowledged(rfc2217::ControlGroup group) const;

  DWORD ModemStatus() const { return modemLevels_; }  // MS_* bits
  bool OutputSuspended() const { return outputSuspended_; }
  // Answers that came with no request waiting for them; not taken as read-back.
  std::uint64_t UnaskedAnswers() const { return unasked_; }

 private:
  // One per setting the server acknowledges; SET-CONTROL counts per group.
  enum Setting : std::uint8_t {
    kBaud,
    kDataSize,
    kParity,
    kStopSize,
    kFlowOut,
    kBreak,
    kDtr,
    kRts,
    kFlowIn,
    kSettings
  };
  struct Value {
    std::uint16_t awaited = 0;  // requests sent and not answered yet
    std::optional<std::uint32_t> asked;
    std::optional<std::uint32_t> acknowledged;
  };

  static Setting SettingOf(rfc2217::ControlGroup group);
  void Ask(Setting setting, std::uint32_t value, bool replace);
  void Answer(Setting setting, std::optional<std::uint32_t> value);

  std::array<Value, kSettings> settings_{};
  DWORD modemLevels_ = 0;
  bool modemKnown_ = false;
  bool outputSuspended_ = false;
  std::uint64_t unasked_ = 0;
};

}  // namespace comm::detail
