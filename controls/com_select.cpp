/*
 * Fills a list with the texts that one port setting can take, and carries values between that list
 * and the port. A pick goes through TakeItem into a pending field, which ApplySelection writes
 * into the port; FindCurrent goes the other way, from the port's value to a list position.
 * property_ chooses the branch in each of them, so SetProperty has to come first.
 */
#include "com_select.h"

#include <vector>

#include "serial/port_list.h"
#include "serial/settings_text.h"
#include "toolkit/ascii_case.h"

namespace controls {
namespace {

// The texts of an enumeration's members in ordinal order, up to `last`.
template <typename Enum>
void AddTexts(TItemList& items, Enum last, std::string (*text)(Enum)) {
  // Counts through the ordinals with `last` included, so the enumeration must start at 0 and have
  // no gaps.
  for (int value = 0; value <= static_cast<int>(last); ++value) items.Add(text(static_cast<Enum>(value)));
}

}  // namespace

// Only the list is refilled. Each setting has its own pending field, so a value taken for one
// setting outlasts a change to another and back.
void TComSelect::SetProperty(TComProperty Value) {
  property_ = Value;
  // The port list is read before the list is cleared, so a failure leaves it.
  std::vector<std::string> ports;
  if (Value == cpPort) serial::ListSerialPorts(ports);
  items_.Clear();
  switch (Value) {
    case cpNone:
      break;
    case cpPort:
      for (const std::string& name : ports) items_.Add(name);
      break;
    case cpBaudRate:
      AddTexts(items_, serial::br256000, serial::BaudRateText);
      break;
    case cpDataBits:
      AddTexts(items_, serial::dbEight, serial::DataBitsText);
      break;
    case cpStopBits:
      AddTexts(items_, serial::sbTwoStopBits, serial::StopBitsText);
      break;
    case cpParity:
      AddTexts(items_, serial::prSpace, serial::ParityText);
      break;
    case cpFlowControl:
      AddTexts(items_, serial::fcCustom, serial::FlowControlText);
      break;
  }
}

void TComSelect::TakeItem(const std::string& Text) {
  switch (property_) {
    case cpNone:
      break;
    case cpPort:
      // The name is not looked up in the list, so one that was typed is taken as well.
      portName_ = Text;
      break;
    case cpBaudRate:
      baudRate_ = serial::ParseBaudRate(Text);
      break;
    case cpDataBits:
      dataBits_ = serial::ParseDataBits(Text);
      break;
    case cpStopBits:
      stopBits_ = serial::ParseStopBits(Text);
      break;
    case cpParity:
      parity_ = serial::ParseParity(Text);
      break;
    case cpFlowControl:
      flowControl_ = serial::ParseFlowControl(Text);
      break;
  }
}

void TComSelect::ChooseText(const std::string& Text) {
  // Has to come first, as ApplySelection writes what TakeItem stored.
  TakeItem(Text);
  if (AutoApply) ApplySelection();
}

void TComSelect::ForgetPick() {
  // If the list lacks the port's name, FindCurrent does not fill this again, and ApplySelection
  // then leaves the port's name alone.
  portName_.reset();
  FindCurrent();
}

void TComSelect::ApplySelection() {
  if (port_ == nullptr) return;
  switch (property_) {
    case cpNone:
      break;
    case cpPort:
      if (portName_) port_->SetPort(*portName_);
      break;
    case cpBaudRate:
      port_->SetBaudRate(baudRate_);
      break;
    case cpDataBits:
      port_->SetDataBits(dataBits_);
      break;
    case cpStopBits:
      port_->SetStopBits(stopBits_);
      break;
    case cpParity:
      port_->Parity().SetBits(parity_);
      break;
    case cpFlowControl:
      port_->FlowControl().SetFlowControl(flowControl_);
      break;
  }
}

int TComSelect::FindCurrent() {
  if (port_ == nullptr || property_ == cpNone) return -1;
  std::string current;
  switch (property_) {
    case cpNone:
      return -1;
    case cpPort:
      current = port_->Port();
      break;
    case cpBaudRate:
      current = serial::BaudRateText(port_->BaudRate());
      break;
    case cpDataBits:
      current = serial::DataBitsText(port_->DataBits());
      break;
    case cpStopBits:
      current = serial::StopBitsText(port_->StopBits());
      break;
    case cpParity:
      current = serial::ParityText(port_->Parity().Bits());
      break;
    case cpFlowControl:
      current = serial::FlowControlText(port_->FlowControl().FlowControl());
      break;
  }
  for (int index = 0; index < items_.Count(); ++index) {
    const std::string item = items_.Item(index);
    if (toolkit::EqualFolded(item, current)) {
      // The item's spelling is taken, not the port's: a port named "com3" matches the item "COM3",
      // and a later ApplySelection writes "COM3".
      TakeItem(item);
      return index;
    }
  }
  // Without a match the pending value stays as it was before the call.
  return -1;
}

}  // namespace controls
