/*
 * Puts a TComLed on screen as a Qt widget: each paint event asks the LED for a glyph and a
 * position and draws what it gets. Changes of the enabled state go down to the LED, and mouse
 * events come out as OnClick and OnDblClick. Exceptions from the LED's Paint or a click handler
 * are shown here, so they don't unwind through Qt's event dispatch.
 */
#include "controls/qt/com_led_widget.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "controls/qt/qt_interval_timer.h"
#include "toolkit/exception_display.h"

namespace controls {
namespace {

QImage ToImage(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
  // Hidden pixels get alpha 0 and the others full alpha: 0x800000 is stored as 0xFF800000.
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      image.setPixel(x, y, bitmap.Hidden(x, y) ? 0u : 0xFF000000u | bitmap.Pixel(x, y));
  return image;
}

void Raise(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (...) {
    toolkit::ShowException(std::current_exception());
  }
}

}  // namespace

TComLedWidget::TComLedWidget(QWidget* parent)
    : QWidget(parent), led_(std::make_unique<TComLed>(nullptr, std::make_unique<QtIntervalTimer>())) {
  resize(25, 25);
  led_->SetSurface(this);
}

TComLedWidget::~TComLedWidget() { led_->SetSurface(nullptr); }

void TComLedWidget::paintEvent(QPaintEvent*) {
  const QRect r = rect();
  LedPaint paint{nullptr, 0, 0};
  try {
    // QRect::right() is left + width - 1, so a width of 25 gives 24 and the 1 restores the edge.
    paint = led_->Paint(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  } catch (...) {
    toolkit::ShowException(std::current_exception());
  }
  if (!paint.glyph) return;
  QPainter painter(this);
  painter.drawImage(paint.x, paint.y, ToImage(*paint.glyph));
}

void TComLedWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) led_->SetEnabled(isEnabled());
  QWidget::changeEvent(event);
}

void TComLedWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Raise(OnClick);
}

void TComLedWidget::mouseDoubleClickEvent(QMouseEvent*) { Raise(OnDblClick); }

}  // namespace controls
