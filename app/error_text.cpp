#include "app/error_text.h"

#include <cerrno>
#include <cstring>

#include "app/device_lost_error.h"
#include "comm/comm.h"
#include "serial/com_error.h"
#include "toolkit/exception_display.h"

namespace app {

std::string WithFullStop(std::string message) {
  if (message.empty() || message.back() != '.') message += '.';
  return message;
}

std::string SystemErrorDetail(int err) {
  if (err == 0) return {};
  char buf[256];
  std::string text = strerror_r(err, buf, sizeof buf);
  switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
      return text + ": the port is held by another program.";
    case EACCES:
    case EPERM:
      return text + ": you are not in the 'dialout' group (sudo usermod -aG dialout $USER, then log in again).";
    default:
      return WithFullStop(text);
  }
}

ErrorText ErrorTextOf(std::exception_ptr error) {
  ErrorText text{WithFullStop(toolkit::ExceptionMessage(error)), {}};
  try {
    if (error) std::rethrow_exception(error);
  } catch (const serial::EComPort& e) {
    int err = e.SystemErrno();
    // A vanished device is reported by the device layer without an errno of
    // its own; its wording is the kernel's for a device that is not there.
    if (err == 0 && e.SystemError() == static_cast<std::int32_t>(comm::ERROR_DEVICE_NOT_CONNECTED)) err = ENODEV;
    if (e.SystemError() != -1) text.detail = SystemErrorDetail(err);
    if (const auto* lost = dynamic_cast<const EDeviceLost*>(&e); lost && lost->ReopensOnReturn())
      text.detail += " The port opens again by itself when the device returns.";
  } catch (...) {
  }
  return text;
}

}  // namespace app
