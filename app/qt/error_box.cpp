/*
 * Turns an exception into a modal critical message box and makes that box the toolkit's exception
 * display for as long as an ErrorBoxAsExceptionDisplay lives. Building is separate from showing,
 * so a box can be had without running its event loop.
 */
#include "app/qt/error_box.h"

#include <QApplication>

#include "app/error_text.h"
#include "toolkit/exception_display.h"

namespace app::qt {

std::unique_ptr<QMessageBox> BuildErrorBox(std::exception_ptr error, QWidget* parent) {
  const ErrorText text = ErrorTextOf(error);
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                                           QString::fromLocal8Bit(text.message), QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  if (!text.detail.empty()) {
    // The detail goes inside markup, so its own angle brackets and ampersands are escaped first
    // and appear as typed.
    box->setInformativeText(QStringLiteral("<small>%1</small>")
                                .arg(QString::fromLocal8Bit(text.detail).toHtmlEscaped()));
  }
  return box;
}

void ShowErrorBox(std::exception_ptr error) {
  std::unique_ptr<QMessageBox> box = BuildErrorBox(error, QApplication::activeWindow());
  box->exec();
}

ErrorBoxAsExceptionDisplay::ErrorBoxAsExceptionDisplay()
    : previous_(toolkit::SetExceptionDisplay([](std::exception_ptr e) { ShowErrorBox(e); })) {}

ErrorBoxAsExceptionDisplay::~ErrorBoxAsExceptionDisplay() { toolkit::SetExceptionDisplay(previous_); }

}  // namespace app::qt
