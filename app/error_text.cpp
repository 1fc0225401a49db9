#include "app/error_text.h"

#include <cerrno>

#include "app/device_lost_error.h"
#include "serial/com_error.h"
#include "toolkit/exception_display.h"

namespace app {
namespace {

// The errno whose wording stands for a system error that the port reports
// without one (a virtual port that is not there, a device that
// vanished without the system saying how).
int StandInErrno(std::int32_t systemError) {
  switch (systemError) {
    case serial::seFileNotFound: return ENOENT;
    case serial::seDeviceNotConnected: return ENODEV;
    default: return 0;
  }
}

// An open that found no device by the port's name: "COM1", the default a
// first run starts with, a path that is not there (an adapter not plugged
// in), or a virtual port name that is not one.
bool NamesNoDevice(const serial::EComPort& e) {
  const std::int32_t error = e.SystemError();
  return e.ErrorCode() == serial::ecOpen && (error == serial::seFileNotFound || error == serial::sePathNotFound);
}

const char* ReopenNote(EDeviceLost::Reopen reopen) {
  switch (reopen) {
    case EDeviceLost::Reopen::kOnReturn:
      return " The port opens again by itself when the device returns.";
    case EDeviceLost::Reopen::kByReconnecting:
      return " The port connects again by itself once the server answers, trying after 1 s and then at doubling "
             "intervals up to every 30 s.";
    case EDeviceLost::Reopen::kNever:
      break;
  }
  return "";
}

}  // namespace

std::string WithFullStop(std::string message) {
  if (message.empty() || message.back() != '.') message += '.';
  return message;
}

std::string SystemErrorDetail(int err) {
  if (err == 0) return {};
  // The component's wording: a resolver's code (a network port's host name)
  // is not an errno.
  std::string text = serial::SystemErrorText(err);
  switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
      return text + ": the port is held by another program.";
    case EACCES:
    case EPERM:
      // su, not sudo: a fresh Debian has no sudo, and su asks for root's password.
      return text + ": you are not in the 'dialout' group (su -c \"adduser $USER dialout\", then log in again).";
    default:
      return WithFullStop(text);
  }
}

ErrorText ErrorTextOf(std::exception_ptr error) {
  ErrorText text{WithFullStop(toolkit::ExceptionMessage(error)), {}};
  try {
    if (error) std::rethrow_exception(error);
  } catch (const serial::EComPort& e) {
    if (e.SystemError() == -1) return text;
    const int err = e.SystemErrno() != 0 ? e.SystemErrno() : StandInErrno(e.SystemError());
    text.detail = SystemErrorDetail(err);
    if (NamesNoDevice(e))
      text.detail += " Pick a port under Settings > Port1..Port3; VCOM1 to VCOM4 are built-in virtual ports to try "
                     "without hardware.";
    if (const auto* lost = dynamic_cast<const EDeviceLost*>(&e)) text.detail += ReopenNote(lost->HowReopened());
  } catch (...) {
  }
  return text;
}

}  // namespace app
