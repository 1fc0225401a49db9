// A panel used as a push button: a raised one-pixel bevel, the caption
// centred, a click anywhere raises OnClick; it never takes the focus.
// A caption too wide for the panel (a network port's URL) keeps its first
// word, what a click does, and loses the beginning of the rest, so that a
// host's end and its port stay readable; the whole caption is then the
// panel's tooltip. One that fits is painted as a label paints it.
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

  // What the panel shows of its caption (text() is the whole of it).
  QString ShownCaption() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Paint();
  void FollowCaption();

  TColor color_ = clBtnFace;
  bool pressed_ = false;
  bool tipIsCaption_ = false;  // the tooltip is ours, not one the form gave
};

}  // namespace app::qt
