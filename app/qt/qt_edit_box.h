// A single-line edit box holding one byte per character, shown with the code
// page 437 glyphs in a monospaced font; typed and pasted characters map back
// to bytes, and a character the set has no glyph for is refused.
#pragma once

#include <QLineEdit>

#include "app/control_ops.h"

namespace app::qt {

QString GlyphText(const std::string& bytes);
std::string ByteText(const QString& glyphs);

class QtEditBox final : public QLineEdit, public EditBox {
 public:
  explicit QtEditBox(QWidget* parent);

  std::string Text() const override { return ByteText(text()); }
  void SetText(const std::string& text) override;
  void SetEnabled(bool enabled) override { setEnabled(enabled); }
  bool ReadOnly() const override { return isReadOnly(); }
  void SetReadOnly(bool readOnly) override { setReadOnly(readOnly); }
  int CaretPosition() const override;
  void SetCaretPosition(int position) override;
};

}  // namespace app::qt
