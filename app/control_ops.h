// The control operations the window's reactions are written against. The Qt
// widgets in app/qt/ implement them; tests use plain fakes, so every
// reaction runs without a screen. (Timers are the controls' IntervalTimer.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace app {

// Colours as the reactions name them; clBtnFace stands for the system's
// button face, whatever the desktop's palette makes of it.
enum TColor : std::uint32_t {
  clBtnFace = 0xFF00000F,
  clLime = 0x0000FF00,
  clRed = 0x000000FF,
};

using TControlEvent = std::function<void()>;

// A panel used as a push button: a click anywhere on it raises OnClick; it
// never takes the keyboard focus.
class Panel {
 public:
  virtual ~Panel() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual TColor Color() const = 0;
  // Setting the colour the panel already has does nothing.
  virtual void SetColor(TColor color) = 0;

  TControlEvent OnClick;
};

// A single-line edit box; text is one byte per character.
class EditBox {
 public:
  virtual ~EditBox() = default;
  virtual std::string Text() const = 0;
  // A different text replaces the current one and raises OnChange before
  // the set returns; an equal text changes nothing and raises nothing.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // A read-only box refuses typing, deleting and pasting; the program can
  // still set its text.
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // The caret's index (a selection's start); a set beyond the end places it
  // at the end, with nothing selected.
  virtual int CaretPosition() const = 0;
  virtual void SetCaretPosition(int position) = 0;

  // Raised after every change of the text: typed, pasted, deleted or set.
  TControlEvent OnChange;
};

}  // namespace app
