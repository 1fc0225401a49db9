// Construction, destruction, end of loading, OpenPort and ClosePort, the
// property setters, and the apply operations that turn settings into the
// device-control and time-out blocks.
#include <bit>
#include <utility>

#include "com_event_order.h"
#include "com_port.h"
#include "com_thread.h"
#include "com_ui_delivery.h"
#include "toolkit/exception_display.h"
#include "toolkit/ui_queue.h"

namespace serial {
namespace {

// Stores `value` and reports whether it differed.
template <typename T>
bool Store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

std::int32_t LastSystemError() { return static_cast<std::int32_t>(comm::GetLastError()); }

comm::DCB BuildDeviceControlBlock(const TCustomComPort& port) {
  const TComParity& parity = port.Parity();
  const TComFlowControl& flow = port.FlowControl();
  const bool replaceErrors = parity.Check() && parity.Replace();

  comm::DCB dcb;
  dcb.DCBlength = sizeof(comm::DCB);
  dcb.BaudRate = static_cast<comm::DWORD>(
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateValue(port.BaudRate()));
  comm::DWORD flags = comm::DCB_fBinary;
  if (parity.Check()) flags |= comm::DCB_fParity;
  if (flow.OutCTSFlow()) flags |= comm::DCB_fOutxCtsFlow;
  if (flow.OutDSRFlow()) flags |= comm::DCB_fOutxDsrFlow;
  flags |= (static_cast<comm::DWORD>(flow.ControlDTR()) << comm::DCB_fDtrControlShift) &
           comm::DCB_fDtrControlMask;
  if (flow.DSRSensitivity()) flags |= comm::DCB_fDsrSensitivity;
  if (flow.TxContinueOnXoff()) flags |= comm::DCB_fTXContinueOnXoff;
  if (flow.XonXoffOut()) flags |= comm::DCB_fOutX;
  if (flow.XonXoffIn()) flags |= comm::DCB_fInX;
  if (replaceErrors) flags |= comm::DCB_fErrorChar;
  if (port.DiscardNull()) flags |= comm::DCB_fNull;
  flags |= (static_cast<comm::DWORD>(flow.ControlRTS()) << comm::DCB_fRtsControlShift) &
           comm::DCB_fRtsControlMask;
  // fAbortOnError stays 0: a line error does not stop reading and writing.
  dcb.Flags = flags;
  const auto limit = static_cast<comm::WORD>(port.Buffer().InputSize() / 4);
  dcb.XonLim = limit;
  dcb.XoffLim = limit;
  dcb.ByteSize = static_cast<comm::BYTE>(5 + port.DataBits());
  dcb.Parity = static_cast<comm::BYTE>(parity.Bits());
  dcb.StopBits = static_cast<comm::BYTE>(port.StopBits());
  dcb.XonChar = flow.XonChar();
  dcb.XoffChar = flow.XoffChar();
  dcb.ErrorChar = replaceErrors ? parity.ReplaceChar() : 0;
  dcb.EofChar = 0;
  dcb.EvtChar = port.EventChar();
  return dcb;
}

comm::COMMTIMEOUTS BuildTimeoutBlock(const TComTimeouts& timeouts) {
  // Each value goes as its 32-bit pattern: -1 becomes all ones.
  comm::COMMTIMEOUTS block;
  block.ReadIntervalTimeout = static_cast<comm::DWORD>(timeouts.ReadInterval());
  block.ReadTotalTimeoutMultiplier = static_cast<comm::DWORD>(timeouts.ReadTotalMultiplier());
  block.ReadTotalTimeoutConstant = static_cast<comm::DWORD>(timeouts.ReadTotalConstant());
  block.WriteTotalTimeoutMultiplier = static_cast<comm::DWORD>(timeouts.WriteTotalMultiplier());
  block.WriteTotalTimeoutConstant = static_cast<comm::DWORD>(timeouts.WriteTotalConstant());
  return block;
}

}  // namespace

// --- Construction and destruction ---

TCustomComPort::TCustomComPort(toolkit::TComponent* AOwner)
    : TComponent(AOwner), device_(&comm::SystemDeviceApi()) {
  parity_ = std::make_unique<TComParity>(this);
  flowControl_ = std::make_unique<TComFlowControl>(this);
  timeouts_ = std::make_unique<TComTimeouts>(this);
  buffer_ = std::make_unique<TComBuffer>(this);
}

TCustomComPort::~TCustomComPort() {
  CloseForDestruction();
  delete spareOperation_.exchange(nullptr);
  buffer_.reset();
  flowControl_.reset();
  timeouts_.reset();
  parity_.reset();
  // Components holding links to this port detach them when told it goes away.
  Destroying();
}

void TCustomComPort::CloseForDestruction() noexcept {
  try {
    ClosePort();
  } catch (...) {
    try {
      if (connected_) FinishClose();
    } catch (...) {
    }
    if (handle_ != comm::INVALID_HANDLE_VALUE) {
      try {
        CloseDeviceHandle();
      } catch (...) {
      }
    }
  }
}

void TCustomComPort::Loaded() {
  TComponent::Loaded();
  if (!connected_) return;
  connected_ = false;
  try {
    OpenPort();
  } catch (...) {
    toolkit::ShowException(std::current_exception());
  }
}

void TCustomComPort::SetDevice(comm::DeviceApi& Api) {
  if (connected_) throw EComPort(ecPropertyWhileConnected);
  device_ = &Api;
}

// --- Opening and closing ---

void TCustomComPort::OpenPort() {
  if (connected_) return;
  PortOpening();         // OnBeforeOpen
  CreateDeviceHandle();  // exclusive open of "\\.\" + Port; raises ecOpen
  connected_ = true;
  try {
    // Queue sizes, control block, time-outs; each skipped inside an update.
    ApplyAllSettings();
  } catch (...) {
    CloseDeviceHandle();
    connected_ = false;
    throw;
  }
  // With no Events the port is open, but nothing will be reported.
  // Each sets the device's event mask from Events. Handlers on the UI thread
  // run only at its queue's turns: it watches the device from its next turn
  // on (a probe of the port costs nothing more). On the event thread (smNone)
  // they need no UI thread at all.
  if (!events_.Empty()) {
    if (syncMethod_ == smNone)
      eventThread_ = std::make_unique<TComThread>(*this);
    else
      uiDelivery_ = TComUiDelivery::Start(*this, toolkit::MainUiQueue());
  }
  PortOpened();  // links told, OnAfterOpen, then the CTS, DSR and RLSD levels
}

void TCustomComPort::ClosePort() {
  if (!connected_) return;
  PortClosing();     // CTS, DSR and RLSD reported off, then OnBeforeClose
  AbortPendingIo();  // outstanding reads and writes end now; raises ecPurge
  FinishClose();
}

void TCustomComPort::FinishClose() {
  // Either way the event mask is cleared and both driver queues emptied.
  // Stops the event thread and waits for it.
  eventThread_.reset();
  if (uiDelivery_) {
    // Delivers what the device still holds for the handlers, so a handler
    // can still run here, with Connected still true; then the watch ends.
    // Kept here too: a handler closing the port again finds it, and stops it.
    const std::shared_ptr<TComUiDelivery> delivery = uiDelivery_;
    delivery->Stop();
    uiDelivery_.reset();
  }
  CloseDeviceHandle();
  connected_ = false;
  PortClosed();  // links told, then OnAfterClose
}

void TCustomComPort::CreateDeviceHandle() {
  handle_ = device_->CreateFile(comm::kDevicePrefix + port_);
  if (handle_ == comm::INVALID_HANDLE_VALUE) throw EComPort(ecOpen, LastSystemError());
}

void TCustomComPort::CloseDeviceHandle() {
  if (handle_ == comm::INVALID_HANDLE_VALUE) return;
  device_->CloseHandle(handle_);
  handle_ = comm::INVALID_HANDLE_VALUE;
}

// --- Applying settings ---

bool TCustomComPort::ApplyAllowed() const { return connected_ && updateCount_ == 0 && !Loading(); }

void TCustomComPort::ApplyAllSettings() {
  ApplyBufferSizes();
  ApplyDeviceControl();
  ApplyTimeouts();
  // Off asks nothing of the driver: an open keeps the driver's own setting.
  if (lowLatency_) ApplyLowLatency();
}

void TCustomComPort::ApplyBufferSizes() {
  if (!ApplyAllowed()) return;
  if (!device_->SetupComm(handle_, static_cast<comm::DWORD>(buffer_->InputSize()),
                          static_cast<comm::DWORD>(buffer_->OutputSize())))
    throw EComPort(ecSetupComm, LastSystemError());
}

void TCustomComPort::ApplyDeviceControl() {
  if (!ApplyAllowed()) return;
  const comm::DCB dcb = BuildDeviceControlBlock(*this);
  if (!device_->SetCommState(handle_, &dcb)) throw EComPort(ecSetCommState, LastSystemError());
}

void TCustomComPort::ApplyTimeouts() {
  if (!ApplyAllowed()) return;
  const comm::COMMTIMEOUTS block = BuildTimeoutBlock(*timeouts_);
  if (!device_->SetCommTimeouts(handle_, &block)) throw EComPort(ecSetCommTimeouts, LastSystemError());
}

void TCustomComPort::ApplyLowLatency() {
  if (!ApplyAllowed()) return;
  if (!device_->SetCommLowLatency(handle_, lowLatency_)) throw EComPort(ecLowLatency, LastSystemError());
}

void TCustomComPort::BeginSettingsUpdate() { ++updateCount_; }

void TCustomComPort::EndSettingsUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) ApplyAllSettings();
}

// --- Property setters ---

void TCustomComPort::SetConnected(bool Value) {
  if (Loading()) {
    connected_ = Value;
  } else if (Value != connected_) {
    if (Value)
      OpenPort();
    else
      ClosePort();
  }
}

void TCustomComPort::SetBaudRate(TBaudRate Value) {
  if (Store(baudRate_, Value)) ApplyDeviceControl();
}
void TCustomComPort::SetCustomBaudRate(std::int32_t Value) {
  if (Store(customBaudRate_, Value)) ApplyDeviceControl();
}
void TCustomComPort::SetStopBits(TStopBits Value) {
  if (Store(stopBits_, Value)) ApplyDeviceControl();
}
void TCustomComPort::SetDataBits(TDataBits Value) {
  if (Store(dataBits_, Value)) ApplyDeviceControl();
}
void TCustomComPort::SetDiscardNull(bool Value) {
  if (Store(discardNull_, Value)) ApplyDeviceControl();
}
void TCustomComPort::SetEventChar(char Value) {
  if (Store(eventChar_, Value)) ApplyDeviceControl();
}

void TCustomComPort::SetLowLatency(bool Value) {
  if (!Store(lowLatency_, Value)) return;
  try {
    ApplyLowLatency();
  } catch (...) {
    lowLatency_ = !Value;  // refused: the device and the property stay as they were
    throw;
  }
}

void TCustomComPort::SetPort(const std::string& Value) {
  if (Value == port_) return;
  if (connected_ && !Loading()) {
    ClosePort();
    port_ = Value;
    OpenPort();
  } else {
    port_ = Value;
  }
}

void TCustomComPort::SetSyncMethod(TSyncMethod Value) {
  if (Value == syncMethod_) return;
  if (connected_ && !Loading()) throw EComPort(ecPropertyWhileConnected);
  syncMethod_ = Value;
}

// A whole object given: copied without comparing, then applied once.
void TCustomComPort::SetParity(const TComParity& Value) {
  parity_->Assign(Value);
  ApplyDeviceControl();
}
void TCustomComPort::SetFlowControl(const TComFlowControl& Value) {
  flowControl_->Assign(Value);
  ApplyDeviceControl();
}
void TCustomComPort::SetTimeouts(const TComTimeouts& Value) {
  timeouts_->Assign(Value);
  ApplyTimeouts();
}
void TCustomComPort::SetBuffer(const TComBuffer& Value) {
  buffer_->Assign(Value);
  ApplyBufferSizes();
}

// --- One event at a time (smWindowSync) ---

void TCustomComPort::EventWindowProc(TComEventMessage& Message) {
  if (Message.Msg != kComEventMessageId) {
    Message.Result = 0;  // not an event: nothing to do
    return;
  }
  HandleOneEvent(static_cast<comm::DWORD>(Message.WParam));
}

void TCustomComPort::HandleOneEvent(comm::DWORD eventBit) {
  try {
    // One mask bit, of one of the ten events; any other value does nothing.
    if (connected_ && std::has_single_bit(eventBit)) DeliverComEvents(*this, CommMaskToEvents(eventBit), nullptr);
  } catch (...) {
    toolkit::ShowException(std::current_exception());
  }
}

}  // namespace serial
