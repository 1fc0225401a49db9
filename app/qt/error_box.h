// The modal error box: the application's title as caption, the message with
// a full stop, an error icon and OK; a port error from a failed system call
// adds the system's wording in a second, smaller line.
#pragma once

#include <QMessageBox>
#include <exception>
#include <memory>

namespace app::qt {

std::unique_ptr<QMessageBox> BuildErrorBox(std::exception_ptr error, QWidget* parent = nullptr);

// Shows the box and returns when the user has closed it. Port deliveries are
// still served meanwhile (they come through the event loop).
void ShowErrorBox(std::exception_ptr error);

// Makes the error box the application's display of exceptions; the previous
// display comes back when the returned object goes.
class ErrorBoxAsExceptionDisplay {
 public:
  ErrorBoxAsExceptionDisplay();
  ~ErrorBoxAsExceptionDisplay();
  ErrorBoxAsExceptionDisplay(const ErrorBoxAsExceptionDisplay&) = delete;
  ErrorBoxAsExceptionDisplay& operator=(const ErrorBoxAsExceptionDisplay&) = delete;

 private:
  std::function<void(std::exception_ptr)> previous_;
};

}  // namespace app::qt
