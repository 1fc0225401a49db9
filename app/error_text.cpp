#include "app/error_text.h"

#include <cerrno>
#include <cstring>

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
    if (e.SystemError() != -1) text.detail = SystemErrorDetail(e.SystemErrno());
  } catch (...) {
  }
  return text;
}

}  // namespace app
