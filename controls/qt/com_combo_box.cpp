#include "controls/qt/com_combo_box.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

#include "toolkit/ascii_case.h"
#include "toolkit/component.h"

namespace controls {

// The box's own entries as the selector's list. Each entry keeps its exact
// bytes beside the text shown, so a name that is not UTF-8 still comes back
// as it was.
class TComComboBox::Items : public TItemList {
 public:
  explicit Items(QComboBox& box) : box_(box) {}
  void Clear() override { box_.clear(); }
  void Add(const std::string& Text) override {
    const QByteArray bytes(Text.data(), static_cast<qsizetype>(Text.size()));
    box_.addItem(QString::fromUtf8(bytes), bytes);
  }
  int Count() const override { return box_.count(); }
  std::string Item(int Index) const override { return box_.itemData(Index).toByteArray().toStdString(); }

 private:
  QComboBox& box_;
};

// Receives the bound port's removal notice for the box.
class TComComboBox::PortWatch : public toolkit::TComponent {
 public:
  explicit PortWatch(TComComboBox& box) : toolkit::TComponent(nullptr), box_(box) {}

 protected:
  void Notification(toolkit::TComponent* AComponent, toolkit::TOperation Operation) override {
    toolkit::TComponent::Notification(AComponent, Operation);
    if (Operation == toolkit::TOperation::opRemove && AComponent == box_.ComPort()) box_.PortRemoved();
  }

 private:
  TComComboBox& box_;
};

TComComboBox::TComComboBox(QWidget* parent)
    : QComboBox(parent),
      items_(std::make_unique<Items>(*this)),
      select_(std::make_unique<TComSelect>(*items_)),
      watch_(std::make_unique<PortWatch>(*this)) {
  // Pick only from the list (a QComboBox is not editable unless made so).
  setEditable(false);
  // Emitted for the user's picks only, never for a selection by program.
  connect(this, &QComboBox::activated, this, [this](int index) { Change(index); });
}

TComComboBox::~TComComboBox() {
  // Leave the port's notice list before anything else goes.
  watch_.reset();
}

void TComComboBox::SetComPort(serial::TCustomComPort* Value) {
  serial::TCustomComPort* const old = select_->ComPort();
  if (Value == old) return;
  if (old != nullptr) watch_->RemoveFreeNotification(old);
  select_->SetComPort(Value);
  if (Value != nullptr) {
    watch_->FreeNotification(Value);
    SelectCurrent();
  }
}

void TComComboBox::SetComProperty(TComProperty Value) {
  select_->SetProperty(Value);
  if (count() == 0) return;
  if (ComPort() == nullptr)
    setCurrentIndex(0);
  else
    SelectCurrent();
}

void TComComboBox::SetTakesTypedText(bool Value) {
  if (Value == isEditable()) return;
  setEditable(Value);
  if (!Value) return;
  // Typing never adds to the list, and nothing completes what is typed:
  // "VCOM" must not become "VCOM1" behind the user's back.
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { Typed(text); });
  SelectCurrent();
}

std::string TComComboBox::Text() const {
  const int index = currentIndex();
  // A typed text that is no item is the box's text as it stands.
  if (isEditable() && (index < 0 || itemText(index) != currentText()))
    return currentText().trimmed().toUtf8().toStdString();
  return index < 0 ? std::string() : items_->Item(index);
}

void TComComboBox::SetText(const std::string& Value) {
  for (int index = 0; index < count(); ++index) {
    if (toolkit::EqualFolded(items_->Item(index), Value)) {
      setCurrentIndex(index);
      return;
    }
  }
}

void TComComboBox::SelectCurrent() {
  // With no port or no property the selection is left as it is.
  if (ComPort() == nullptr || ComProperty() == cpNone) return;
  const int index = select_->FindCurrent();
  setCurrentIndex(index);
  if (index < 0 && isEditable() && ComProperty() == cpPort) setEditText(QString::fromUtf8(ComPort()->Port()));
}

void TComComboBox::Change(int index) {
  select_->ChooseText(index < 0 ? std::string() : items_->Item(index));
  if (OnChange) OnChange(this);
}

void TComComboBox::Typed(const QString& text) {
  const QByteArray name = text.trimmed().toUtf8();
  // A cleared field picks nothing: the port keeps its name.
  if (name.isEmpty())
    select_->ForgetPick();
  else
    select_->ChooseText(name.toStdString());
  if (OnChange) OnChange(this);
}

void TComComboBox::PortRemoved() {
  select_->SetComPort(nullptr);
  if (count() > 0) setCurrentIndex(0);
}

}  // namespace controls
