#include "app/qt/qt_panel.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/qt/event_guard.h"

namespace app::qt {

QColor ToQColor(TColor color) {
  if (color == clBtnFace) return QApplication::palette().color(QPalette::Button);
  // Red in the low byte, blue in the third.
  const auto c = static_cast<std::uint32_t>(color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QtPanel::QtPanel(QWidget* parent, const QString& caption) : QLabel(caption, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAlignment(Qt::AlignCenter);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  Paint();
}

void QtPanel::SetCaption(const std::string& caption) { setText(QString::fromLocal8Bit(caption)); }

void QtPanel::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Paint();
}

void QtPanel::Paint() {
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(color_));
  setPalette(p);
}

void QtPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

// A click is a press and a release on the panel, as on a button.
void QtPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) RunGuarded(OnClick);
}

}  // namespace app::qt
