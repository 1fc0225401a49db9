// The one exception type of the port component: a component error code that
// names the failed operation and, where a system call failed, its error code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace serial {

inline constexpr int ecOpen = 1;
inline constexpr int ecWriteFile = 2;
inline constexpr int ecReadFile = 3;
inline constexpr int ecAsyncParameter = 4;
inline constexpr int ecPurge = 5;
inline constexpr int ecAsyncStatus = 6;
inline constexpr int ecSetCommState = 7;
inline constexpr int ecSetCommTimeouts = 8;
inline constexpr int ecSetupComm = 9;
inline constexpr int ecClearCommError = 10;
inline constexpr int ecModemStatus = 11;
inline constexpr int ecEscapeFunction = 12;
inline constexpr int ecTransmitChar = 13;
inline constexpr int ecPropertyWhileConnected = 14;
inline constexpr int ecEnumPorts = 15;
inline constexpr int ecStoreSettings = 16;
inline constexpr int ecLoadSettings = 17;
inline constexpr int ecLinkRegistration = 18;
inline constexpr int ecLedState = 19;
inline constexpr int ecEventThreadExists = 20;
inline constexpr int ecWaitForEvent = 21;
inline constexpr int ecRxBufLinked = 22;
inline constexpr int ecRegistry = 23;
inline constexpr int ecLowLatency = 24;

inline constexpr int kPortErrorCount = 24;

// The message text of each code, 1 to 24 (entry 0 is empty).
extern const char* const PortErrorMessages[kPortErrorCount + 1];

// The system errors (EComPort::SystemError) a program tells apart.
inline constexpr std::int32_t seFileNotFound = 2;          // no device by that name (an open)
inline constexpr std::int32_t sePathNotFound = 3;          // no such folder in the path (an open)
inline constexpr std::int32_t seDeviceNotConnected = 1167;  // the open port's device vanished

// The system's wording for an error number (EComPort::SystemErrno, a port's
// LossErrno), a name resolver's code for a network port's host too.
std::string SystemErrorText(int systemErrno);

class EComPort : public std::runtime_error {
 public:
  // A failed system call: the message gets " (win error code: N)".
  EComPort(std::int32_t AErrorCode, std::int32_t ASystemError);
  // The same, with the system's own error number known to the caller.
  EComPort(std::int32_t AErrorCode, std::int32_t ASystemError, int ASystemErrno);
  // No system call involved: SystemError is -1.
  explicit EComPort(std::int32_t AErrorCode);

  std::int32_t ErrorCode() const { return errorCode_; }
  std::int32_t SystemError() const { return systemError_; }
  // The system's own error number behind SystemError (0 when unknown), taken
  // from the raising thread's last error when that is the failure reported.
  int SystemErrno() const { return systemErrno_; }

 private:
  std::int32_t systemError_;
  int systemErrno_ = 0;
  std::int32_t errorCode_;
};

}  // namespace serial
