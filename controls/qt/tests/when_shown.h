// Acts on a dialog as a user would, from inside the modal loop that shows it.
// An event filter sees the dialog the moment it is shown, so nothing races a
// timer, and it acts on every such dialog, not only the first.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>

namespace controls::testing {

// While it lives, runs `act` on each widget of type `Shown` that is shown,
// queued so that it runs inside the loop that showed it (a modal dialog's
// own). With `mustShow`, a driver that saw none fails the test as it goes.
template <typename Shown>
class WhenShown final : public QObject {
 public:
  explicit WhenShown(std::function<void(Shown&)> act, std::string mustShow = {})
      : act_(std::move(act)), mustShow_(std::move(mustShow)) {
    QApplication::instance()->installEventFilter(this);
  }
  ~WhenShown() override {
    QApplication::instance()->removeEventFilter(this);
    if (!mustShow_.empty() && shown_ == 0) ADD_FAILURE() << mustShow_ << " was not shown";
  }
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && !event->spontaneous())
      if (auto* widget = dynamic_cast<Shown*>(object)) {
        ++shown_;
        QMetaObject::invokeMethod(
            this, [this, widget = QPointer<Shown>(widget)] { if (widget) act_(*widget); }, Qt::QueuedConnection);
      }
    return false;
  }

 private:
  std::function<void(Shown&)> act_;
  std::string mustShow_;
  int shown_ = 0;
};

}  // namespace controls::testing
