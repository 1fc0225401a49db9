// The serial port component: one serial device, its settings, opening and
// closing, overlapped transfers, line control, and the delivery that turns
// device events into handler calls and link notices (on the UI thread, or on
// the port's event thread).
//
// TCustomComPort holds all behaviour; TComPort is what applications create.
// Every device call goes through Device() (the system's by default), so a
// test can count or refuse them.
//
// Handlers (OnRxChar, OnTxEmpty, ...) and link callbacks run on the UI
// thread, and only while something serves the UI-thread queue: a plain
// program calls toolkit::ServeUiQueueUntil while it waits, a Qt program calls
// serial::ServeUiQueueFromQtLoop once (serial/qt/serve_from_qt_loop.h). Until
// then the port's events wait in the device. The UI thread watches the
// device's event notice itself, so that input reaches the handlers with no
// thread between. With SyncMethod smNone they run on the port's event thread
// instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com_error.h"
#include "com_settings.h"
#include "com_types.h"
#include "comm/device_api.h"
#include "settings_store.h"
#include "toolkit/component.h"
#include "toolkit/ini_file.h"
#include "toolkit/thread.h"

namespace serial {

class TComThread;
class TComUiDelivery;

// The record of one overlapped read or write. Its completion event is
// manual-reset and created signalled, so awaiting a record with which nothing
// was started returns at once.
struct TIoOperation {
  TIoOperation();
  ~TIoOperation();
  TIoOperation(const TIoOperation&) = delete;
  TIoOperation& operator=(const TIoOperation&) = delete;

  comm::OVERLAPPED Overlapped;
  TIoKind Kind = ikWrite;
  // The write's own copy of its bytes, handed to the links on completion.
  std::unique_ptr<char[]> Data;
  std::int32_t Size = 0;
};
using TIoOperationPtr = std::unique_ptr<TIoOperation>;

// One device event handed to EventWindowProc: Msg kComEventMessageId and
// WParam the event's mask bit; any other Msg does nothing.
struct TComEventMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};
inline constexpr std::uint32_t kComEventMessageId = 0x0401;

class TCustomComPort : public toolkit::TComponent {
 public:
  explicit TCustomComPort(toolkit::TComponent* AOwner);
  ~TCustomComPort() override;

  // --- Settings (a change re-applies its group to an open device) ---
  bool Connected() const { return connected_; }
  void SetConnected(bool Value);
  TBaudRate BaudRate() const { return baudRate_; }
  void SetBaudRate(TBaudRate Value);
  // The device baud rate while BaudRate is brCustom.
  std::int32_t CustomBaudRate() const { return customBaudRate_; }
  void SetCustomBaudRate(std::int32_t Value);
  // The device name; a change on an open port reopens it under the new name.
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& Value);
  TComParity& Parity() { return *parity_; }
  const TComParity& Parity() const { return *parity_; }
  void SetParity(const TComParity& Value);
  TStopBits StopBits() const { return stopBits_; }
  void SetStopBits(TStopBits Value);
  TDataBits DataBits() const { return dataBits_; }
  void SetDataBits(TDataBits Value);
  bool DiscardNull() const { return discardNull_; }
  void SetDiscardNull(bool Value);
  char EventChar() const { return eventChar_; }
  void SetEventChar(char Value);
  // The events delivered to the handlers; read at the next opening.
  TComEvents Events() const { return events_; }
  void SetEvents(TComEvents Value) { events_ = Value; }
  TComBuffer& Buffer() { return *buffer_; }
  const TComBuffer& Buffer() const { return *buffer_; }
  void SetBuffer(const TComBuffer& Value);
  TComFlowControl& FlowControl() { return *flowControl_; }
  const TComFlowControl& FlowControl() const { return *flowControl_; }
  void SetFlowControl(const TComFlowControl& Value);
  TComTimeouts& Timeouts() { return *timeouts_; }
  const TComTimeouts& Timeouts() const { return *timeouts_; }
  void SetTimeouts(const TComTimeouts& Value);
  // Asks the driver to pass input on at once rather than batch it (a USB
  // adapter otherwise holds it up to 16 ms). Off by default, which leaves the
  // driver as it is. Where the driver has no such setting (a pseudo-terminal,
  // a virtual or network port) turning it on raises ecLowLatency: on an open
  // port the property stays off and the port open; at opening, the open fails.
  bool LowLatency() const { return lowLatency_; }
  void SetLowLatency(bool Value);
  TSyncMethod SyncMethod() const { return syncMethod_; }
  // Refused with ecPropertyWhileConnected while the port is open.
  void SetSyncMethod(TSyncMethod Value);

  // Brackets a series of writes so that an open device is configured once,
  // when the outermost bracket ends.
  void BeginSettingsUpdate();
  void EndSettingsUpdate();

  // Shows the setup dialog installed with SetSettingsDialog for this port;
  // what the user confirms is applied in one settings update.
  void ShowSettingsDialog();

  // --- Handlers (stored only; an empty one is skipped) ---
  TNotifyEvent OnAfterOpen;
  TNotifyEvent OnAfterClose;
  TNotifyEvent OnBeforeOpen;
  TNotifyEvent OnBeforeClose;
  TRxCharEvent OnRxChar;
  TRxBufEvent OnRxBuf;
  TNotifyEvent OnTxEmpty;
  TNotifyEvent OnBreak;
  TNotifyEvent OnRing;
  TComSignalEvent OnCTSChange;
  TComSignalEvent OnDSRChange;
  TComSignalEvent OnRLSDChange;
  TNotifyEvent OnRxFlag;
  TComErrorEvent OnError;
  TNotifyEvent OnRx80Full;

  // --- Lifecycle ---
  void OpenPort();
  void ClosePort();

  // --- Data transfer and line control ---
  static TIoOperationPtr NewIoOperation();
  static void FreeIoOperation(TIoOperationPtr& Operation);
  // The bytes are copied into the record; the copy is what the device writes.
  std::int32_t StartWriteBuffer(const void* Buffer, std::int32_t Count, TIoOperation* Operation);
  std::int32_t StartWriteText(const std::string& Text, TIoOperation* Operation);
  // The destination must stay valid until AwaitCompletion has returned.
  std::int32_t StartReadBuffer(void* Buffer, std::int32_t Count, TIoOperation* Operation);
  std::int32_t StartReadText(std::string& Text, std::int32_t Count, TIoOperation* Operation);
  std::int32_t AwaitCompletion(TIoOperation* Operation);
  std::int32_t WriteText(const std::string& Text);
  std::int32_t ReadBuffer(void* Buffer, std::int32_t Count);
  std::int32_t ReadText(std::string& Text, std::int32_t Count);
  std::int32_t QueryInputCount();
  TModemSignals QueryModemSignals();
  TComErrors QueryLineErrors();
  // Why the open port's device vanished, in the system's number (EIO for a
  // tty the kernel hung up, ENODEV for a device removed, ECONNRESET for a
  // dropped connection); 0 while it is there or when nothing says.
  int LossErrno() const;
  void SetDtrLine(bool On);
  void SetRtsLine(bool On);
  void AbortPendingIo();

  // --- Links (not owned) ---
  void AttachLink(TComLink* Link);
  void DetachLink(TComLink* Link);

  // --- The device ---
  comm::HANDLE Handle() const { return handle_; }
  comm::DeviceApi& Device() const { return *device_; }
  // Replaces the device calls (for tests); only while closed.
  void SetDevice(comm::DeviceApi& Api);
  toolkit::TThreadPriority EventThreadPriority() const { return eventThreadPriority_; }

  // Handles the one event a message names, as smWindowSync's delivery does
  // for each event: only while the port is open, an exception shown by the
  // default exception display.
  void EventWindowProc(TComEventMessage& Message);

  // --- Stored settings: an INI file section or a registry key named after
  // the port. Any failure raises ecStoreSettings / ecLoadSettings. ---
  void SaveSettings(TSettingsStore Store, const std::string& Target);
  // Sets the properties inside a settings update, so an open port is
  // configured once at the end.
  void RestoreSettings(TSettingsStore Store, const std::string& Source);
  // The groups of keys stored and loaded; [sgLine] at construction.
  TSettingsGroups SavedGroups() const { return savedGroups_; }
  void SetSavedGroups(TSettingsGroups Value) { savedGroups_ = Value; }
  // Root folder of the registry store's tree (DefaultRegistryFolder() at construction).
  const std::string& RegistryFolder() const { return registryFolder_; }
  void SetRegistryFolder(const std::string& Value) { registryFolder_ = Value; }

 protected:
  virtual void WriteRegistrySettings(toolkit::TRegistry& Registry);
  virtual void WriteIniSettings(toolkit::TIniFile& IniFile);
  virtual void ReadRegistrySettings(toolkit::TRegistry& Registry);
  virtual void ReadIniSettings(toolkit::TIniFile& IniFile);

 private:
  TSettingsGroups savedGroups_{sgLine};
  std::string registryFolder_ = DefaultRegistryFolder();

 protected:
  void Loaded() override;
  // ClosePort for a destructor: never throws; if closing fails, the event
  // thread is still stopped and the device closed, and the error discarded.
  void CloseForDestruction() noexcept;

  virtual void CreateDeviceHandle();
  virtual void CloseDeviceHandle();
  virtual void ApplyAllSettings();

  virtual void EmitAfterClose();
  virtual void EmitAfterOpen();
  virtual void EmitBeforeClose();
  virtual void EmitBeforeOpen();
  virtual void EmitRxChar(std::int32_t Count);
  virtual void EmitRxBuf(const char* Buffer, std::int32_t Count);
  virtual void EmitTxEmpty();
  virtual void EmitBreak();
  virtual void EmitRing();
  virtual void EmitRxFlag();
  virtual void EmitCTSChange(bool OnOff);
  virtual void EmitDSRChange(bool OnOff);
  virtual void EmitError(TComErrors Errors);
  virtual void EmitRLSDChange(bool OnOff);
  virtual void EmitRx80Full();
  // Each returns at once, without a device call, unless the port is open,
  // no settings update runs and the port is not being loaded.
  virtual void ApplyDeviceControl();
  virtual void ApplyTimeouts();
  virtual void ApplyBufferSizes();
  virtual void ApplyLowLatency();

 private:
  friend class TComSettingsObject;
  friend class TComThread;
  friend class TComUiDelivery;
  friend bool DeliverComEvents(TCustomComPort& port, TComEvents events, const std::atomic<bool>* closed);

  bool ApplyAllowed() const;
  // ClosePort from the end of the event delivery on; also the destructor's
  // way out when aborting outstanding I/O failed.
  void FinishClose();

  // The handling operation of the event `eventBit` stands for, only while
  // the port is open; an exception goes to the default exception display.
  void HandleOneEvent(comm::DWORD eventBit);
  // Handling operations, one per event, run where the SyncMethod says.
  void HandleRxChar();
  void HandleTxEmpty();
  void HandleRxFlag();
  void HandleRing();
  void HandleBreak();
  void HandleRx80Full();
  void HandleError();
  void HandleCTSChange();
  void HandleDSRChange();
  void HandleRLSDChange();

  // Open and close notifications.
  void PortOpening();
  void PortOpened();
  void PortClosing();
  void PortClosed();
  void AnnounceSignals(bool Open);

  bool CheckRxBufLinks() const;
  // Whether some link listens for the on/off notice.
  bool HasLinkFor(TLinkNotice Notice) const;
  void PassSignalToLinks(TLinkNotice Notice, bool OnOff);
  void PassNoticeToLinks(TLinkNotice Notice);
  void PassTxDataToLinks(const char* Buffer, std::int32_t Count);

  // The record of a synchronous read or write: the one kept from the last,
  // else a new one. A record is kept only once its transfer has ended.
  TIoOperationPtr TakeSyncOperation();
  void KeepSyncOperation(TIoOperationPtr Operation);

  // While open with Events: the event thread (smNone) or the UI thread's delivery.
  std::unique_ptr<TComThread> eventThread_;
  // Kept for the next synchronous transfer: a round trip then creates and
  // closes no completion event. Taken by one thread at a time (a handler on
  // the event thread and the UI thread may transfer at once: the other gets
  // a new record).
  std::atomic<TIoOperation*> spareOperation_{nullptr};
  std::shared_ptr<TComUiDelivery> uiDelivery_;
  comm::HANDLE handle_ = comm::INVALID_HANDLE_VALUE;
  std::int32_t updateCount_ = 0;
  std::vector<TComLink*> links_;
  toolkit::TThreadPriority eventThreadPriority_ = toolkit::tpNormal;
  bool hasRxBufLink_ = false;
  bool connected_ = false;
  TBaudRate baudRate_ = br9600;
  std::int32_t customBaudRate_ = 9600;
  std::string port_ = "COM1";
  TStopBits stopBits_ = sbOneStopBit;
  TDataBits dataBits_ = dbEight;
  bool discardNull_ = false;
  char eventChar_ = 0;
  bool lowLatency_ = false;
  TComEvents events_ = kAllComEvents;
  std::unique_ptr<TComBuffer> buffer_;
  std::unique_ptr<TComParity> parity_;
  std::unique_ptr<TComTimeouts> timeouts_;
  std::unique_ptr<TComFlowControl> flowControl_;
  TSyncMethod syncMethod_ = smThreadSync;
  comm::DeviceApi* device_;
};

// What applications create. It closes the port before anything of the object
// is torn down, since under smNone handlers run on the event thread; a class
// derived from it does the same in its own destructor.
class TComPort : public TCustomComPort {
 public:
  using TCustomComPort::TCustomComPort;
  ~TComPort() override { CloseForDestruction(); }
};

}  // namespace serial
