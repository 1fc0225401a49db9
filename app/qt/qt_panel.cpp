#include "app/qt/qt_panel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "app/qt/event_guard.h"

namespace app::qt {
namespace {

// `caption` as it fits in `width`: whole, or its first word and the end of
// the rest ("Open …168.100.200:4001"). The end of a port's name is what
// tells it from its neighbours: an address's last numbers and the port, a
// device's number. Cut in the middle instead, the scheme would take the
// room of the host. With no room even for that, cut on the right.
QString Elided(const QString& caption, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(caption) <= width) return caption;
  const qsizetype space = caption.indexOf(QLatin1Char(' '));
  if (space > 0) {
    const QString head = caption.left(space + 1), rest = caption.mid(space + 1);
    for (int room = width - metrics.horizontalAdvance(head); room > 0; --room) {
      const QString tail = metrics.elidedText(rest, Qt::ElideLeft, room);
      if (tail.size() < 2) break;  // nothing of the name but the ellipsis
      if (metrics.horizontalAdvance(head + tail) <= width) return head + tail;
    }
  }
  return metrics.elidedText(caption, Qt::ElideRight, width);
}

}  // namespace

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
  FollowCaption();
}

void QtPanel::SetCaption(const std::string& caption) {
  setText(QString::fromLocal8Bit(caption));
  FollowCaption();
}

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

QString QtPanel::ShownCaption() const { return Elided(text(), fontMetrics(), contentsRect().width()); }

// The tooltip says the whole caption while the panel cannot.
void QtPanel::FollowCaption() {
  const bool elided = ShownCaption() != text();
  if (elided && (tipIsCaption_ || toolTip().isEmpty())) {
    setToolTip(text());
    tipIsCaption_ = true;
  } else if (!elided && tipIsCaption_) {
    setToolTip(QString());
    tipIsCaption_ = false;
  }
}

void QtPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FollowCaption();
}

void QtPanel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FollowCaption();
}

void QtPanel::paintEvent(QPaintEvent* event) {
  const QString shown = ShownCaption();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  // As QLabel paints plain text, with the shorter caption.
  QPainter painter(this);
  drawFrame(&painter);
  const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextForceLeftToRight;
  style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown, foregroundRole());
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
