/*
 * Builds the message and the error numbers that an EComPort carries. Each constructor gets its
 * text from the table through MessageFor, and those reporting a system call append the system's
 * code. The two-argument one also consults the last error, so it should run before another call
 * replaces that.
 */
#include "com_error.h"

#include <string>

#include "comm/comm.h"

namespace serial {

// The header spells these numbers out itself; a mismatch with the comm layer stops the build here.
static_assert(seFileNotFound == static_cast<std::int32_t>(comm::ERROR_FILE_NOT_FOUND));
static_assert(sePathNotFound == static_cast<std::int32_t>(comm::ERROR_PATH_NOT_FOUND));
static_assert(seDeviceNotConnected == static_cast<std::int32_t>(comm::ERROR_DEVICE_NOT_CONNECTED));

std::string SystemErrorText(int systemErrno) { return comm::SystemErrorText(systemErrno); }

// Indexed by the ec codes, so the order must follow them: entry 14 belongs to
// ecPropertyWhileConnected. An entry left off the end would still compile, as a null pointer.
const char* const PortErrorMessages[kPortErrorCount + 1] = {
    "",
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if ComPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
    "Unable to set low latency",
};

namespace {

// A code outside the table gets an empty text rather than a read past its end.
std::string MessageFor(std::int32_t code) {
  return code >= 1 && code <= kPortErrorCount ? PortErrorMessages[code] : "";
}

}  // namespace

// The errno is kept only if the last error is the one reported; otherwise it could belong to
// another failure, and 0 is stored.
EComPort::EComPort(std::int32_t AErrorCode, std::int32_t ASystemError)
    : EComPort(AErrorCode, ASystemError,
               static_cast<std::int32_t>(comm::GetLastError()) == ASystemError ? comm::GetLastErrno() : 0) {}

// Code 1 with system error 2 reads "Unable to open com port (win error code: 2)".
EComPort::EComPort(std::int32_t AErrorCode, std::int32_t ASystemError, int ASystemErrno)
    : std::runtime_error(MessageFor(AErrorCode) + " (win error code: " + std::to_string(ASystemError) +
                         ")"),
      systemError_(ASystemError),
      systemErrno_(ASystemErrno),
      errorCode_(AErrorCode) {}

EComPort::EComPort(std::int32_t AErrorCode)
    : std::runtime_error(MessageFor(AErrorCode)), systemError_(-1), errorCode_(AErrorCode) {}

}  // namespace serial
