// Plain controls with the behaviour the control operations promise, plus the
// user's side of them (a click, typing, a paste, a delete), so that every
// reaction runs without a screen.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/control_ops.h"
#include "controls/tests/manual_timer.h"

namespace app::testing {

// Where controls note every change the program makes, in order ("send
// ReadOnly 1"), when a test gives them one.
using Journal = std::vector<std::string>;

// The changes of one control in a journal ("open": the open panel's).
inline Journal EntriesOf(const Journal& journal, const std::string& control) {
  Journal entries;
  std::copy_if(journal.begin(), journal.end(), std::back_inserter(entries),
               [&](const std::string& entry) { return entry.rfind(control + " ", 0) == 0; });
  return entries;
}

class Journaled {
 public:
  void JournalTo(Journal& journal, std::string name) {
    journal_ = &journal;
    name_ = std::move(name);
  }

 protected:
  void Note(const std::string& change) const {
    if (journal_) journal_->push_back(name_ + " " + change);
  }

 private:
  Journal* journal_ = nullptr;
  std::string name_;
};

inline std::string ColorName(TColor color) {
  switch (color) {
    case clBtnFace: return "clBtnFace";
    case clLime: return "clLime";
    case clRed: return "clRed";
  }
  return "other";
}

class FakePanel : public Panel, public Journaled {
 public:
  explicit FakePanel(std::string caption = {}) : caption_(std::move(caption)) {}
  void SetCaption(const std::string& caption) override {
    caption_ = caption;
    Note("Caption " + caption);
  }
  TColor Color() const override { return color_; }
  void SetColor(TColor color) override {
    if (color == color_) return;
    color_ = color;
    Note("Color " + ColorName(color));
  }
  const std::string& Caption() const { return caption_; }
  void Click() {
    if (OnClick) OnClick();
  }

 private:
  std::string caption_;
  TColor color_ = clBtnFace;
};

class FakeEditBox : public EditBox, public Journaled {
 public:
  explicit FakeEditBox(std::string text = {}) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  // As a line edit does, a set places the caret at the end.
  void SetText(const std::string& text) override {
    if (text == text_) return;
    text_ = text;
    caret_ = static_cast<int>(text_.size());
    Note("Text " + text);
    Changed();
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Note("Enabled " + std::to_string(enabled));
  }
  bool Enabled() const { return enabled_; }
  bool ReadOnly() const override { return readOnly_; }
  void SetReadOnly(bool readOnly) override {
    readOnly_ = readOnly;
    Note("ReadOnly " + std::to_string(readOnly));
  }
  int CaretPosition() const override { return caret_; }
  void SetCaretPosition(int position) override {
    caret_ = std::clamp(position, 0, static_cast<int>(text_.size()));
  }

  // The user's side; each returns false when the box refuses it.
  bool Type(const std::string& typed) {
    if (!Editable()) return false;
    const auto at = static_cast<std::size_t>(caret_);
    text_ = text_.substr(0, at) + typed + text_.substr(at);
    caret_ += static_cast<int>(typed.size());
    Changed();
    return true;
  }
  // Backspace: deletes the character before the caret.
  bool Backspace() {
    if (!Editable() || caret_ == 0) return false;
    text_.erase(static_cast<std::size_t>(--caret_), 1);
    Changed();
    return true;
  }

 private:
  bool Editable() const { return enabled_ && !readOnly_; }
  void Changed() {
    if (OnChange) OnChange();
  }

  std::string text_;
  int caret_ = 0;
  bool enabled_ = true;
  bool readOnly_ = false;
};

// The channel's interval timer: the tests' one manual timer, with its starts
// and stops noted like every other control's changes.
class FakeTimer : public controls::testing::ManualTimer, public Journaled {
 public:
  using ManualTimer::ManualTimer;
  void SetEnabled(bool enabled) override {
    ManualTimer::SetEnabled(enabled);
    Note("Enabled " + std::to_string(enabled));
  }
};

}  // namespace app::testing
