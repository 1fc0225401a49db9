/*
 * Keeps one display function for the whole process behind a mutex and sends exceptions to it,
 * falling back to standard error when none is set. Showing works on a copy of the function, so the
 * lock is held only while copying.
 */
#include "exception_display.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace toolkit {
namespace {

std::mutex gDisplayMutex;
ExceptionDisplay gDisplay;

void DefaultDisplay(std::exception_ptr error) {
  std::fprintf(stderr, "%s\n", ExceptionMessage(error).c_str());
}

}  // namespace

ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display) {
  std::lock_guard lock(gDisplayMutex);
  ExceptionDisplay previous = std::move(gDisplay);
  gDisplay = std::move(display);
  return previous;
}

void ShowException(std::exception_ptr error) noexcept {
  ExceptionDisplay display;
  {
    std::lock_guard lock(gDisplayMutex);
    // Calling a copy after the lock is released lets a display call SetExceptionDisplay itself,
    // which would otherwise lock the same non-recursive mutex twice.
    display = gDisplay;
  }
  // A display that fails itself has nowhere left to report to.
  try {
    if (display)
      display(error);
    else
      DefaultDisplay(error);
  } catch (...) {
  }
}

std::string ExceptionMessage(std::exception_ptr error) {
  if (!error) return {};
  try {
    // An exception_ptr cannot be looked into directly, so the exception is thrown again and sorted
    // by the handlers.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace toolkit
