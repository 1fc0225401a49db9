// The four settings objects a port owns. Each holds a group of settings; a
// setter compares, stores, and re-applies its group through the owning port
// (which does nothing unless the device is open and no update is running).
// An object made on its own has no owner and serves as a source for copying.
#pragma once

#include <cstdint>
#include <string>

#include "com_types.h"
#include "toolkit/component.h"

namespace serial {

class TCustomComPort;

// Copying takes every field but the owner and applies nothing.
class TComSettingsObject : public toolkit::TPersistent {
 public:
  explicit TComSettingsObject(TCustomComPort* AOwnerPort) : ownerPort_(AOwnerPort) {}
  TComSettingsObject(const TComSettingsObject&) = delete;
  TComSettingsObject& operator=(const TComSettingsObject&) = delete;
  TCustomComPort* OwnerPort() const { return ownerPort_; }

 protected:
  void ApplyDeviceControl();
  void ApplyTimeouts();
  void ApplyBufferSizes();

 private:
  TCustomComPort* ownerPort_;
};

class TComParity : public TComSettingsObject {
 public:
  explicit TComParity(TCustomComPort* AOwnerPort = nullptr) : TComSettingsObject(AOwnerPort) {}
  std::string ClassName() const override { return "TComParity"; }
  void Assign(const toolkit::TPersistent& Source) override;

  TParityBits Bits() const { return bits_; }
  bool Check() const { return check_; }
  // Replaces bytes received with a parity error; only while Check is on.
  bool Replace() const { return replace_; }
  char ReplaceChar() const { return replaceChar_; }
  void SetBits(TParityBits Value);
  void SetCheck(bool Value);
  void SetReplace(bool Value);
  void SetReplaceChar(char Value);

 private:
  TParityBits bits_ = prNone;
  bool check_ = false;
  bool replace_ = false;
  char replaceChar_ = 0;
};

class TComFlowControl : public TComSettingsObject {
 public:
  explicit TComFlowControl(TCustomComPort* AOwnerPort = nullptr) : TComSettingsObject(AOwnerPort) {}
  std::string ClassName() const override { return "TComFlowControl"; }
  void Assign(const toolkit::TPersistent& Source) override;

  bool OutCTSFlow() const { return outCTSFlow_; }
  bool OutDSRFlow() const { return outDSRFlow_; }
  TDTRFlowControl ControlDTR() const { return controlDTR_; }
  TRTSFlowControl ControlRTS() const { return controlRTS_; }
  bool XonXoffOut() const { return xonXoffOut_; }
  bool XonXoffIn() const { return xonXoffIn_; }
  bool DSRSensitivity() const { return dsrSensitivity_; }
  bool TxContinueOnXoff() const { return txContinueOnXoff_; }
  char XonChar() const { return xonChar_; }
  char XoffChar() const { return xoffChar_; }
  void SetOutCTSFlow(bool Value);
  void SetOutDSRFlow(bool Value);
  void SetControlDTR(TDTRFlowControl Value);
  void SetControlRTS(TRTSFlowControl Value);
  void SetXonXoffOut(bool Value);
  void SetXonXoffIn(bool Value);
  void SetDSRSensitivity(bool Value);
  void SetTxContinueOnXoff(bool Value);
  void SetXonChar(char Value);
  void SetXoffChar(char Value);

  // The preset: computed from ControlRTS, OutCTSFlow and the two XON/XOFF
  // switches on reading; sets them on writing, then applies once in any case.
  TFlowControl FlowControl() const;
  void SetFlowControl(TFlowControl Value);

 private:
  template <typename T>
  void Change(T& field, T value);

  bool outCTSFlow_ = false;
  bool outDSRFlow_ = false;
  TDTRFlowControl controlDTR_ = dtrDisable;
  TRTSFlowControl controlRTS_ = rtsDisable;
  bool xonXoffOut_ = false;
  bool xonXoffIn_ = false;
  bool dsrSensitivity_ = false;
  bool txContinueOnXoff_ = false;
  char xonChar_ = 17;
  char xoffChar_ = 19;
};

// Read and write time-outs in milliseconds; -1 stands for all ones.
class TComTimeouts : public TComSettingsObject {
 public:
  explicit TComTimeouts(TCustomComPort* AOwnerPort = nullptr) : TComSettingsObject(AOwnerPort) {}
  std::string ClassName() const override { return "TComTimeouts"; }
  void Assign(const toolkit::TPersistent& Source) override;

  std::int32_t ReadInterval() const { return readInterval_; }
  std::int32_t ReadTotalMultiplier() const { return readTotalMultiplier_; }
  std::int32_t ReadTotalConstant() const { return readTotalConstant_; }
  std::int32_t WriteTotalMultiplier() const { return writeTotalMultiplier_; }
  std::int32_t WriteTotalConstant() const { return writeTotalConstant_; }
  void SetReadInterval(std::int32_t Value);
  void SetReadTotalMultiplier(std::int32_t Value);
  void SetReadTotalConstant(std::int32_t Value);
  void SetWriteTotalMultiplier(std::int32_t Value);
  void SetWriteTotalConstant(std::int32_t Value);

 private:
  void Change(std::int32_t& field, std::int32_t value);

  std::int32_t readInterval_ = -1;
  std::int32_t readTotalMultiplier_ = 0;
  std::int32_t readTotalConstant_ = 0;
  std::int32_t writeTotalMultiplier_ = 100;
  std::int32_t writeTotalConstant_ = 1000;
};

// Requested driver queue sizes; a positive odd size is lowered by one.
class TComBuffer : public TComSettingsObject {
 public:
  explicit TComBuffer(TCustomComPort* AOwnerPort = nullptr) : TComSettingsObject(AOwnerPort) {}
  std::string ClassName() const override { return "TComBuffer"; }
  void Assign(const toolkit::TPersistent& Source) override;

  std::int32_t InputSize() const { return inputSize_; }
  std::int32_t OutputSize() const { return outputSize_; }
  void SetInputSize(std::int32_t Value);
  void SetOutputSize(std::int32_t Value);

 private:
  void Change(std::int32_t& field, std::int32_t value);

  std::int32_t inputSize_ = 1024;
  std::int32_t outputSize_ = 1024;
};

}  // namespace serial
