// Notes every error box that shows and clicks its OK, as the user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>

namespace app::qt::testing {

class BoxCloser final : public QObject {
 public:
  BoxCloser() { QApplication::instance()->installEventFilter(this); }
  ~BoxCloser() override { QApplication::instance()->removeEventFilter(this); }

  // Each box's text, a line break, and its second line.
  QStringList texts;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(object);
    if (box && event->type() == QEvent::Show) {
      texts << box->text() + QLatin1Char('\n') + box->informativeText();
      QMetaObject::invokeMethod(box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace app::qt::testing
