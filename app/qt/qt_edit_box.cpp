#include "app/qt/qt_edit_box.h"

#include <QValidator>

#include "app/cp437_glyphs.h"
#include "app/qt/event_guard.h"

namespace app::qt {
namespace {

// Turns raw control characters into their glyphs and refuses an edit that
// brings in a character without a byte.
class ByteGlyphValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    const std::optional<std::string> bytes = BytesOfChars(input.toStdU32String());
    if (!bytes) return Invalid;
    input = GlyphText(*bytes);
    return Acceptable;
  }
};

}  // namespace

QString GlyphText(const std::string& bytes) { return QString::fromStdU32String(GlyphsOfBytes(bytes)); }

std::string ByteText(const QString& glyphs) {
  // The validator lets only mappable characters in; anything else is dropped.
  std::string bytes;
  for (char32_t c : glyphs.toStdU32String())
    if (const std::optional<unsigned char> b = ByteOfChar(c)) bytes.push_back(static_cast<char>(*b));
  return bytes;
}

QtEditBox::QtEditBox(QWidget* parent) : QLineEdit(parent) {
  setValidator(new ByteGlyphValidator(this));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  setFont(font);
  // textChanged comes for typing, pasting, deleting and setText alike, inside
  // the call that changed the text.
  connect(this, &QLineEdit::textChanged, this, [this] { RunGuarded(OnChange); });
}

void QtEditBox::SetText(const std::string& text) {
  const QString glyphs = GlyphText(text);
  if (glyphs == this->text()) return;
  setText(glyphs);
}

int QtEditBox::CaretPosition() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void QtEditBox::SetCaretPosition(int position) {
  deselect();
  setCursorPosition(std::clamp(position, 0, static_cast<int>(text().size())));
}

}  // namespace app::qt
