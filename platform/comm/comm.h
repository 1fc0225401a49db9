// The serial device layer: the classic overlapped serial API (open by name,
// queue sizes, device-control block, time-outs, overlapped read/write/event
// wait, status, modem lines, escape functions, purge) carried onto Linux.
//
// Names, structures, flag values and error numbers are those of that API, so
// the port component above reads as a plain account of its device calls. This
// layer alone knows termios, ioctls, file descriptors and threads (README.md
// tells which threads move a device). Calls the classic API lacks are in
// comm_extensions.h.
#pragma once

#include <cstdint>
#include <string>

namespace comm {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = bool;
using HANDLE = std::intptr_t;

inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Results of the wait functions.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Last-error values (the original platform's numbers).
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_INCOMPLETE = 996;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
// A network port's open: the original platform's socket and resolver numbers.
inline constexpr DWORD WSAEPROTONOSUPPORT = 10043;
inline constexpr DWORD WSAEAFNOSUPPORT = 10047;
inline constexpr DWORD WSAEADDRNOTAVAIL = 10049;
inline constexpr DWORD WSAENETDOWN = 10050;
inline constexpr DWORD WSAENETUNREACH = 10051;
inline constexpr DWORD WSAECONNABORTED = 10053;
inline constexpr DWORD WSAECONNRESET = 10054;
inline constexpr DWORD WSAETIMEDOUT = 10060;
inline constexpr DWORD WSAECONNREFUSED = 10061;
inline constexpr DWORD WSAEHOSTUNREACH = 10065;
inline constexpr DWORD WSATYPE_NOT_FOUND = 10109;
inline constexpr DWORD WSAHOST_NOT_FOUND = 11001;
inline constexpr DWORD WSATRY_AGAIN = 11002;
inline constexpr DWORD WSANO_RECOVERY = 11003;

// Device-control block. `Flags` holds the bit fields (fBinary ... fAbortOnError).
struct DCB {
  DWORD DCBlength = sizeof(DCB);
  DWORD BaudRate = 0;
  DWORD Flags = 0;
  WORD wReserved = 0;
  WORD XonLim = 0;
  WORD XoffLim = 0;
  BYTE ByteSize = 0;
  BYTE Parity = 0;
  BYTE StopBits = 0;
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  WORD wReserved1 = 0;
};
static_assert(sizeof(DCB) == 28, "the device-control block is 28 bytes");

inline constexpr DWORD DCB_fBinary = 0x0001;
inline constexpr DWORD DCB_fParity = 0x0002;
inline constexpr DWORD DCB_fOutxCtsFlow = 0x0004;
inline constexpr DWORD DCB_fOutxDsrFlow = 0x0008;
inline constexpr unsigned DCB_fDtrControlShift = 4;  // 2 bits
inline constexpr DWORD DCB_fDtrControlMask = 0x0030;
inline constexpr DWORD DCB_fDsrSensitivity = 0x0040;
inline constexpr DWORD DCB_fTXContinueOnXoff = 0x0080;
inline constexpr DWORD DCB_fOutX = 0x0100;
inline constexpr DWORD DCB_fInX = 0x0200;
inline constexpr DWORD DCB_fErrorChar = 0x0400;
inline constexpr DWORD DCB_fNull = 0x0800;
inline constexpr unsigned DCB_fRtsControlShift = 12;  // 2 bits
inline constexpr DWORD DCB_fRtsControlMask = 0x3000;
inline constexpr DWORD DCB_fAbortOnError = 0x4000;

inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

inline constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
  DWORD Flags = 0;
  DWORD cbInQue = 0;
  DWORD cbOutQue = 0;
};

// Overlapped-operation block. `Internal` holds the status (STATUS_PENDING while
// the operation runs, 0 on success, else a last-error value), `InternalHigh`
// the bytes transferred. `hEvent` is signalled when the operation ends.
struct OVERLAPPED {
  std::uintptr_t Internal = 0;
  std::uintptr_t InternalHigh = 0;
  DWORD Offset = 0;
  DWORD OffsetHigh = 0;
  HANDLE hEvent = 0;
};
inline constexpr std::uintptr_t STATUS_PENDING = 0x103;

// Event mask bits.
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_RXFLAG = 0x0002;
inline constexpr DWORD EV_TXEMPTY = 0x0004;
inline constexpr DWORD EV_CTS = 0x0008;
inline constexpr DWORD EV_DSR = 0x0010;
inline constexpr DWORD EV_RLSD = 0x0020;
inline constexpr DWORD EV_BREAK = 0x0040;
inline constexpr DWORD EV_ERR = 0x0080;
inline constexpr DWORD EV_RING = 0x0100;
inline constexpr DWORD EV_PERR = 0x0200;
inline constexpr DWORD EV_RX80FULL = 0x0400;

// Line-error bits of ClearCommError.
inline constexpr DWORD CE_RXOVER = 0x0001;
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;
inline constexpr DWORD CE_TXFULL = 0x0100;
inline constexpr DWORD CE_IOE = 0x0400;
inline constexpr DWORD CE_MODE = 0x8000;

// Modem status bits.
inline constexpr DWORD MS_CTS_ON = 0x0010;
inline constexpr DWORD MS_DSR_ON = 0x0020;
inline constexpr DWORD MS_RING_ON = 0x0040;
inline constexpr DWORD MS_RLSD_ON = 0x0080;

// Escape functions.
inline constexpr DWORD SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6;
inline constexpr DWORD SETBREAK = 8, CLRBREAK = 9;

// Purge flags.
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// The device path prefix of the classic API; the layer maps it (see CreateFile).
inline constexpr const char* kDevicePrefix = "\\\\.\\";

// --- Devices -------------------------------------------------------------
// Opens a serial device for exclusive overlapped use. `path` is kDevicePrefix
// followed by a port name, or a plain name. A name with a '/' is a file-system
// path; any other name is a virtual port if one has that name, else /dev/<name>.
// A name in pyserial's URL form is a network port: "rfc2217://HOST:PORT"
// (RFC 2217) or "socket://HOST:PORT" (raw TCP, bytes only).
// Fails with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (held elsewhere, or no
// permission), ERROR_INVALID_PARAMETER (not a terminal), a network port with
// the WSA* numbers above (refused, timed out, host not found), and so on.
HANDLE CreateFile(const std::string& path);
BOOL SetupComm(HANDLE device, DWORD inQueue, DWORD outQueue);
BOOL SetCommState(HANDLE device, const DCB* dcb);
BOOL GetCommState(HANDLE device, DCB* dcb);
BOOL SetCommTimeouts(HANDLE device, const COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE device, COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE device, DWORD mask);
BOOL GetCommMask(HANDLE device, DWORD* mask);
BOOL WaitCommEvent(HANDLE device, DWORD* mask, OVERLAPPED* overlapped);
BOOL ReadFile(HANDLE device, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE device, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped);
BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
BOOL ClearCommError(HANDLE device, DWORD* errors, COMSTAT* status);
BOOL GetCommModemStatus(HANDLE device, DWORD* status);
BOOL EscapeCommFunction(HANDLE device, DWORD function);
BOOL PurgeComm(HANDLE device, DWORD flags);

// --- Events and handles --------------------------------------------------
HANDLE CreateEvent(BOOL manualReset, BOOL initialState);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Closes a device or an event. Closing a device completes every pending
// operation on it at once (ERROR_OPERATION_ABORTED).
BOOL CloseHandle(HANDLE object);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// --- Errors ----------------------------------------------------------------
// The calling thread's last error, an original-platform error number.
DWORD GetLastError();
void SetLastError(DWORD error);
// The errno behind the last error (0 when it did not come from a system
// call); for a host name that did not resolve, the resolver's EAI_* code,
// which is negative.
int GetLastErrno();
// The system's own wording of the last failure on this thread ("No such file
// or directory", "Name or service not known"), or an empty text.
std::string LastErrorText();
// The same wording for a value GetLastErrno returned.
std::string SystemErrorText(int code);

}  // namespace comm
