// The application's default display of an exception that no caller can take
// (an error while opening at the end of loading, in a handler of an event
// delivered one at a time, or one that ended a delivery or a worker). The GUI replaces it with its error box.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace toolkit {

using ExceptionDisplay = std::function<void(std::exception_ptr)>;

// Replaces the display; an empty function restores the default, which writes
// the message to standard error. Returns the display it replaced.
ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display);

// Shows `error` through the current display. Never throws.
void ShowException(std::exception_ptr error) noexcept;

// The message text of `error` ("unknown exception" for a non-standard one).
std::string ExceptionMessage(std::exception_ptr error);

}  // namespace toolkit
