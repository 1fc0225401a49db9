// Internal contract between the device core (handles, queues, overlapped
// requests, time-outs, event mask and waits: the same for every device) and a
// transport that moves bytes and line levels: a kernel tty, a virtual port or
// a network port.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/comm.h"

namespace comm::detail {

// One received item after the transport has decoded its line marks.
struct InputItem {
  std::uint8_t byte = 0;
  std::uint8_t mark = kData;
  static constexpr std::uint8_t kData = 0;
  static constexpr std::uint8_t kParityError = 1;   // `byte` arrived with a parity error
  static constexpr std::uint8_t kFramingError = 2;  // `byte` arrived with a framing error
  static constexpr std::uint8_t kBreak = 3;         // a break condition; `byte` is 0 and carries no data
};

enum class IoStatus { kOk, kWouldBlock, kHangUp, kError };

// Told by a transport about what it cannot signal through a file descriptor.
// Called on whatever thread noticed it (a virtual peer's writer, a modem-line
// helper thread); the core takes its own lock.
class TransportListener {
 public:
  virtual ~TransportListener() = default;
  // Read() has something now; also from a transport with a descriptor that
  // took input off it outside Read() (a network port awaiting an answer).
  virtual void InputReady() = 0;
  virtual void OutputReady() = 0;                // Write() may accept bytes again
  virtual void LinesChanged(DWORD evBits) = 0;   // EV_CTS | EV_DSR | EV_RLSD | EV_RING
  virtual void DeviceLost() = 0;                 // the device went away (EIO, hang-up)
};

class Transport {
 public:
  virtual ~Transport() = default;

  // The descriptor the core polls for POLLIN/POLLOUT, or -1 when the transport
  // reports readiness through its listener only.
  virtual int Fd() const = 0;

  // Starts telling `listener` (and any helper thread); Stop() ends that before
  // the transport is destroyed. Stop() must return promptly.
  virtual void Start(TransportListener* listener) = 0;
  virtual void Stop() = 0;

  // Applies a whole device-control block that CheckDcb passed, except the DTR
  // and RTS levels, which the core sets. Returns ERROR_SUCCESS or a last-error
  // value (ERROR_INVALID_PARAMETER for what the device cannot do or reverted).
  virtual DWORD Configure(const DCB& dcb) = 0;
  // Writes over `dcb` what the device acknowledged of the settings (an access
  // server's answers), for GetCommState; nothing where the block applied is
  // all there is to know.
  virtual void ReadBack(DCB& dcb) const { (void)dcb; }

  // Non-blocking. Appends at most `max` items; ORs CE_OVERRUN / CE_FRAME /
  // CE_RXPARITY / CE_BREAK counted by the driver (not marked in the data) into
  // `lineErrors`. kWouldBlock when nothing was there; kHangUp once the device is gone.
  virtual IoStatus Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) = 0;
  // Input that can carry no marks (no line error or break arrives in the data)
  // is read as plain bytes instead, sparing an item per byte; `bytes` stays
  // valid until the next call. Errors the device reports beside the data (a
  // network port's line-state notices) are ORed into `lineErrors` as in
  // Read(). Called only when PlainInput().
  virtual bool PlainInput() const { return false; }
  virtual IoStatus ReadPlain(std::size_t max, const std::uint8_t*& bytes, std::size_t& got, DWORD& lineErrors,
                             DWORD& error) {
    (void)max, (void)bytes, (void)got, (void)lineErrors, (void)error;
    return IoStatus::kError;
  }
  // True when the last Read() found the driver with nothing more to give
  // (a short read), so that another Read() now would only come back empty.
  virtual bool LastReadEmptiedDriver() const { return false; }

  // Non-blocking. Sets `accepted` to the bytes taken (0 when the driver is
  // full or output is held by flow control).
  virtual IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD& error) = 0;
  // The far end asked us to hold output (RFC 2217's FLOWCONTROL-SUSPEND);
  // the release comes with the input, so the core polls for that meanwhile
  // and not for output.
  virtual bool OutputHeld() const { return false; }

  // Bytes received by the driver and not yet read / written and not yet sent.
  virtual std::size_t DriverInputCount() = 0;
  virtual std::size_t DriverOutputCount() = 0;
  // Whether DriverOutputCount() must be re-checked on a timer to notice the
  // transmitter going empty (false where the driver empties at once).
  virtual bool TxEmptyNeedsPolling() const = 0;

  // MS_* bits. A device without modem lines reports 0.
  virtual DWORD ModemStatus(DWORD& status) = 0;
  // SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK. Returns ERROR_SUCCESS or an error.
  virtual DWORD Escape(DWORD function) = 0;
  // Discards what the driver holds in either direction.
  virtual void DiscardDriverBuffers(bool output, bool input) = 0;

  // Asks the driver to hand on input at once instead of batching it (a USB
  // adapter otherwise holds it up to 16 ms), or to batch again. Returns
  // ERROR_SUCCESS, or ERROR_NOT_SUPPORTED where the driver has no such
  // setting (a pseudo-terminal, a virtual or network port).
  virtual DWORD SetLowLatency(bool on) {
    (void)on;
    return ERROR_NOT_SUPPORTED;
  }

  // The errno the device went away with, once Read or Write reported it gone
  // or the listener was told: what the system said (EIO for a hang-up), or
  // ENODEV where the transport has no system to ask (a virtual port unplugged).
  virtual int LossErrno() const { return ENODEV; }
};

}  // namespace comm::detail

#include <memory>
#include <string>

namespace comm::detail {

// Opens a kernel tty at `path` exclusively, or fails with `error` set.
std::unique_ptr<Transport> OpenTtyTransport(const std::string& path, DWORD& error);
// Opens the virtual port `name`; nullptr with ERROR_FILE_NOT_FOUND when no
// virtual port has that name, ERROR_ACCESS_DENIED when it is open already.
std::unique_ptr<Transport> OpenVirtualTransport(const std::string& name, DWORD& error);
bool IsVirtualPortName(const std::string& name);
// Opens a network port named in pyserial's URL form ("rfc2217://HOST:PORT",
// "socket://HOST:PORT"), within bounded waits (net/open.h); nullptr with
// `error` (and the errno or resolver code beside the last error) otherwise.
std::unique_ptr<Transport> OpenNetworkTransport(const std::string& name, DWORD& error);

}  // namespace comm::detail
