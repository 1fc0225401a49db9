/*
 * Setters here store a changed value and then ask the owning port to push the whole group it
 * belongs to, so the driver is not called for a value that is already set. Parity and flow control
 * share the port's device-control block, while time-outs and queue sizes each have their own apply
 * call. Assign writes the fields directly and leaves applying to the caller, as the port's own
 * SetParity and its siblings do. The port reads the values back through the getters, so a field
 * must hold its final value before the apply call.
 */
#include "com_settings.h"

#include "com_port.h"

namespace serial {

// A null owner makes this a no-op, so a standalone object can be filled through the same setters
// before it is copied into a port.
void TComSettingsObject::ApplyDeviceControl() {
  if (ownerPort_) ownerPort_->ApplyDeviceControl();
}
void TComSettingsObject::ApplyTimeouts() {
  if (ownerPort_) ownerPort_->ApplyTimeouts();
}
void TComSettingsObject::ApplyBufferSizes() {
  if (ownerPort_) ownerPort_->ApplyBufferSizes();
}

// --- TComParity ---

void TComParity::Assign(const toolkit::TPersistent& Source) {
  const auto* source = dynamic_cast<const TComParity*>(&Source);
  // A source of another type goes to the base class before any field here is touched.
  if (!source) return TPersistent::Assign(Source);
  bits_ = source->bits_;
  check_ = source->check_;
  replace_ = source->replace_;
  replaceChar_ = source->replaceChar_;
}

namespace {

// Stores `value` and reports whether it differed.
template <typename T>
bool Store(T& field, T value) {
  // Equal values end here, which is what spares the device a repeated call.
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void TComParity::SetBits(TParityBits Value) {
  // The value is stored before the port applies it, so it stays stored if the device refuses and
  // the port throws.
  if (Store(bits_, Value)) ApplyDeviceControl();
}
void TComParity::SetCheck(bool Value) {
  if (Store(check_, Value)) ApplyDeviceControl();
}
void TComParity::SetReplace(bool Value) {
  if (Store(replace_, Value)) ApplyDeviceControl();
}
// The character reaches the control block only while check_ and replace_ are both on; otherwise
// the port sends 0 in its place.
void TComParity::SetReplaceChar(char Value) {
  if (Store(replaceChar_, Value)) ApplyDeviceControl();
}

// --- TComFlowControl ---

void TComFlowControl::Assign(const toolkit::TPersistent& Source) {
  const auto* source = dynamic_cast<const TComFlowControl*>(&Source);
  if (!source) return TPersistent::Assign(Source);
  outCTSFlow_ = source->outCTSFlow_;
  outDSRFlow_ = source->outDSRFlow_;
  controlDTR_ = source->controlDTR_;
  controlRTS_ = source->controlRTS_;
  xonXoffOut_ = source->xonXoffOut_;
  xonXoffIn_ = source->xonXoffIn_;
  dsrSensitivity_ = source->dsrSensitivity_;
  txContinueOnXoff_ = source->txContinueOnXoff_;
  xonChar_ = source->xonChar_;
  xoffChar_ = source->xoffChar_;
}

template <typename T>
void TComFlowControl::Change(T& field, T value) {
  if (Store(field, value)) ApplyDeviceControl();
}

void TComFlowControl::SetOutCTSFlow(bool Value) { Change(outCTSFlow_, Value); }
void TComFlowControl::SetOutDSRFlow(bool Value) { Change(outDSRFlow_, Value); }
void TComFlowControl::SetControlDTR(TDTRFlowControl Value) { Change(controlDTR_, Value); }
void TComFlowControl::SetControlRTS(TRTSFlowControl Value) { Change(controlRTS_, Value); }
void TComFlowControl::SetXonXoffOut(bool Value) { Change(xonXoffOut_, Value); }
void TComFlowControl::SetXonXoffIn(bool Value) { Change(xonXoffIn_, Value); }
void TComFlowControl::SetDSRSensitivity(bool Value) { Change(dsrSensitivity_, Value); }
void TComFlowControl::SetTxContinueOnXoff(bool Value) { Change(txContinueOnXoff_, Value); }
void TComFlowControl::SetXonChar(char Value) { Change(xonChar_, Value); }
void TComFlowControl::SetXoffChar(char Value) { Change(xoffChar_, Value); }

// DTR, DSR and the XON/XOFF characters play no part in the result. A mix such as rtsHandshake with
// outCTSFlow_ and xonXoffIn_ both on matches no preset and gives fcCustom.
TFlowControl TComFlowControl::FlowControl() const {
  if (controlRTS_ == rtsHandshake && outCTSFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcHardware;
  if (controlRTS_ == rtsDisable && !outCTSFlow_ && xonXoffIn_ && xonXoffOut_) return fcSoftware;
  if (controlRTS_ == rtsDisable && !outCTSFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcNone;
  return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl Value) {
  if (Value == fcHardware || Value == fcSoftware || Value == fcNone) {
    // Clearing all four first leaves nothing of the previous preset behind when going from
    // fcHardware to fcSoftware. Writing the fields directly, not through their setters, keeps
    // half-changed combinations from the device.
    controlRTS_ = rtsDisable;
    outCTSFlow_ = false;
    xonXoffIn_ = false;
    xonXoffOut_ = false;
    if (Value == fcHardware) {
      controlRTS_ = rtsHandshake;
      outCTSFlow_ = true;
    } else if (Value == fcSoftware) {
      xonXoffIn_ = true;
      xonXoffOut_ = true;
    }
  }
  // fcCustom arrives here with the fields unchanged and still applies them.
  ApplyDeviceControl();
}

// --- TComTimeouts ---

void TComTimeouts::Assign(const toolkit::TPersistent& Source) {
  const auto* source = dynamic_cast<const TComTimeouts*>(&Source);
  if (!source) return TPersistent::Assign(Source);
  readInterval_ = source->readInterval_;
  readTotalMultiplier_ = source->readTotalMultiplier_;
  readTotalConstant_ = source->readTotalConstant_;
  writeTotalMultiplier_ = source->writeTotalMultiplier_;
  writeTotalConstant_ = source->writeTotalConstant_;
}

void TComTimeouts::Change(std::int32_t& field, std::int32_t value) {
  if (Store(field, value)) ApplyTimeouts();
}

void TComTimeouts::SetReadInterval(std::int32_t Value) { Change(readInterval_, Value); }
void TComTimeouts::SetReadTotalMultiplier(std::int32_t Value) { Change(readTotalMultiplier_, Value); }
void TComTimeouts::SetReadTotalConstant(std::int32_t Value) { Change(readTotalConstant_, Value); }
void TComTimeouts::SetWriteTotalMultiplier(std::int32_t Value) { Change(writeTotalMultiplier_, Value); }
void TComTimeouts::SetWriteTotalConstant(std::int32_t Value) { Change(writeTotalConstant_, Value); }

// --- TComBuffer ---

void TComBuffer::Assign(const toolkit::TPersistent& Source) {
  const auto* source = dynamic_cast<const TComBuffer*>(&Source);
  if (!source) return TPersistent::Assign(Source);
  // No rounding is needed: the source's sizes are either the even defaults or have passed through
  // its own Change.
  inputSize_ = source->inputSize_;
  outputSize_ = source->outputSize_;
}

void TComBuffer::Change(std::int32_t& field, std::int32_t value) {
  if (!Store(field, value)) return;
  // Rounding must come before the apply, which reads the field back. 1025 becomes 1024 and 1
  // becomes 0; zero and negative values pass unchanged. Setting 1025 over 1024 counts as a change,
  // so the sizes are applied again although the stored result is the same.
  if (field > 0 && field % 2 == 1) --field;
  ApplyBufferSizes();
}

void TComBuffer::SetInputSize(std::int32_t Value) { Change(inputSize_, Value); }
void TComBuffer::SetOutputSize(std::int32_t Value) { Change(outputSize_, Value); }

}  // namespace serial
