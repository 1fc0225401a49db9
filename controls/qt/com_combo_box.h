// A drop-down list bound to one setting of one port: it offers the values
// the setting can take, shows the port's present value, and hands the user's
// pick to its TComSelect, which writes it into the port when asked.
// Selecting by program (Text, setCurrentIndex, SelectCurrent, ComProperty)
// never counts as a pick.
#pragma once

#include <QComboBox>
#include <functional>
#include <memory>
#include <string>

#include "controls/com_select.h"

namespace controls {

class TComComboBox : public QComboBox {
 public:
  explicit TComComboBox(QWidget* parent = nullptr);
  ~TComComboBox() override;

  serial::TCustomComPort* ComPort() const { return select_->ComPort(); }
  // Binds the box (and asks the port for its removal notice) and selects the
  // port's present value; none only unbinds, list and selection stay.
  void SetComPort(serial::TCustomComPort* Value);
  TComProperty ComProperty() const { return select_->ComProperty(); }
  // Refills the list, then selects the first item when no port is bound, or
  // the port's present value (none when the list lacks it).
  void SetComProperty(TComProperty Value);
  bool AutoApply() const { return select_->AutoApply; }
  void SetAutoApply(bool Value) { select_->AutoApply = Value; }
  // The selected item's text, or "" with none selected.
  std::string Text() const;
  // Selects the first item equal to `Value` (letters a-z folded); else
  // nothing changes.
  void SetText(const std::string& Value);

  // Whether the user may also type a value the list lacks: a port box then
  // takes a path or a network address, which no port list shows. What is
  // typed is taken as the user's pick; an empty field picks nothing.
  bool TakesTypedText() const { return isEditable(); }
  void SetTakesTypedText(bool Value);

  void ApplySelection() { select_->ApplySelection(); }
  // Selects the port's present value; a box that takes typed text shows an
  // unlisted port name in its field.
  void SelectCurrent();

  // Raised after a pick by the user has been taken.
  std::function<void(TComComboBox* Sender)> OnChange;

 private:
  class Items;
  class PortWatch;

  // The user picked the item at `index`.
  void Change(int index);
  // The user typed `text` into the field.
  void Typed(const QString& text);
  void PortRemoved();

  std::unique_ptr<Items> items_;
  std::unique_ptr<TComSelect> select_;
  std::unique_ptr<PortWatch> watch_;
};

}  // namespace controls
