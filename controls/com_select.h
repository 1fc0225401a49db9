// The worker behind a TComComboBox: which port setting a list serves, the
// texts it offers, and the value picked but not yet written into the port.
// Plain C++; the combo box lends it its own list of texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "serial/com_port.h"

namespace controls {

// The setting a combo box serves.
enum TComProperty : std::uint8_t {
  cpNone,
  cpPort,
  cpBaudRate,
  cpDataBits,
  cpStopBits,
  cpParity,
  cpFlowControl,
};

// A list of texts in list order, owned by whoever shows it.
class TItemList {
 public:
  virtual ~TItemList() = default;
  virtual void Clear() = 0;
  virtual void Add(const std::string& Text) = 0;
  virtual int Count() const = 0;
  virtual std::string Item(int Index) const = 0;
};

class TComSelect {
 public:
  // `Items` is shared, not owned: the combo box's own list.
  explicit TComSelect(TItemList& Items) : items_(Items) {}

  TComProperty ComProperty() const { return property_; }
  // Stores the property and refills the list with the texts it can take;
  // for cpPort the list of serial ports, whose failure propagates.
  void SetProperty(TComProperty Value);

  // The bound port (not owned); storing it does nothing else.
  serial::TCustomComPort* ComPort() const { return port_; }
  void SetComPort(serial::TCustomComPort* Value) { port_ = Value; }

  // Whether each pick is written into the port at once.
  bool AutoApply = false;

  // Takes a text the user picked as the pending value, and applies it when
  // AutoApply is set.
  void ChooseText(const std::string& Text);
  // Drops the user's pick: the pending value is the port's present one again.
  void ForgetPick();
  // Writes the pending value into the bound port through its setter. A port
  // name is written only once one was found or picked: a port whose name the
  // list lacks keeps it.
  void ApplySelection();
  // The position of the first item equal (letters a-z folded) to the text of
  // the port's present value, or -1. A found item becomes the pending value.
  int FindCurrent();

 private:
  void TakeItem(const std::string& Text);

  // Pending values; each enumeration starts at its first member. No port
  // name is pending until one is found or picked.
  std::optional<std::string> portName_;
  serial::TBaudRate baudRate_ = serial::brCustom;
  serial::TDataBits dataBits_ = serial::dbFive;
  serial::TStopBits stopBits_ = serial::sbOneStopBit;
  serial::TParityBits parity_ = serial::prNone;
  serial::TFlowControl flowControl_ = serial::fcHardware;
  TItemList& items_;
  TComProperty property_ = cpNone;
  serial::TCustomComPort* port_ = nullptr;
};

}  // namespace controls
