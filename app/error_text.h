// What the error box says about an exception: the message with a full stop,
// and, for a port error from a failed system call, a second line with the
// system's own wording and what the user can do about it.
#pragma once

#include <exception>
#include <string>

namespace app {

// The program's name: the error box's caption.
inline constexpr const char* kApplicationTitle = "veltor1";

struct ErrorText {
  std::string message;
  std::string detail;  // empty when there is nothing more to say
};

// The message with a full stop appended unless it ends in one.
std::string WithFullStop(std::string message);

ErrorText ErrorTextOf(std::exception_ptr error);

// The second line for a failed system call with errno `err` (or a
// resolver's negative code, as EComPort::SystemErrno has it): the system's
// wording, and a hint where one helps; empty for 0.
std::string SystemErrorDetail(int err);

}  // namespace app
