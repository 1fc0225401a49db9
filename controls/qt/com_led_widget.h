// The widget that shows a TComLed: it owns the LED, paints its glyph with the
// transparent colour left out, and carries the toolkit's control properties
// (visibility, size, enabled state, mouse).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "controls/com_led.h"

namespace controls {

class TComLedWidget final : public QWidget, private LedSurface {
 public:
  explicit TComLedWidget(QWidget* parent = nullptr);
  ~TComLedWidget() override;

  TComLed& Led() { return *led_; }
  const TComLed& Led() const { return *led_; }

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  QSize sizeHint() const override { return {25, 25}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Invalidate() override { update(); }
  // Paints at once; no event (and so no user input) is processed meanwhile.
  void RepaintNow() override { repaint(); }

  std::unique_ptr<TComLed> led_;
};

}  // namespace controls
