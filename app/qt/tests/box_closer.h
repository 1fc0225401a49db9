// Notes every error box that shows and clicks its OK, as the user would.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

#include "controls/qt/tests/when_shown.h"

namespace app::qt::testing {

class BoxCloser {
 public:
  // Each box's text, a line break, and its second line.
  QStringList texts;

 private:
  controls::testing::WhenShown<QMessageBox> closer_{[this](QMessageBox& box) {
    texts << box.text() + QLatin1Char('\n') + box.informativeText();
    box.button(QMessageBox::Ok)->click();
  }};
};

}  // namespace app::qt::testing
