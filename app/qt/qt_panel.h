// A panel used as a push button: a raised one-pixel bevel, the caption
// centred, a click anywhere raises OnClick; it never takes the focus.
#pragma once

#include <QLabel>

#include "app/control_ops.h"

namespace app::qt {

// The colour a TColor stands for; clBtnFace is the palette's button face.
QColor ToQColor(TColor color);

class QtPanel final : public QLabel, public Panel {
 public:
  QtPanel(QWidget* parent, const QString& caption);

  void SetCaption(const std::string& caption) override;
  TColor Color() const override { return color_; }
  void SetColor(TColor color) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Paint();

  TColor color_ = clBtnFace;
  bool pressed_ = false;
};

}  // namespace app::qt
