// Overlapped reads and writes with their records, the synchronous forms built
// from them, the input count, modem signals, line errors and DTR/RTS.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "com_port.h"

namespace serial {
namespace {

std::int32_t LastSystemError() { return static_cast<std::int32_t>(comm::GetLastError()); }

// Accepted: the call completed at once, or the device queued it.
bool StartedOrPending(comm::BOOL result) {
  return result || comm::GetLastError() == comm::ERROR_IO_PENDING;
}

constexpr std::array<std::pair<TModemSignal, comm::DWORD>, 4> kModemBits = {{
    {msCTS, comm::MS_CTS_ON},
    {msDSR, comm::MS_DSR_ON},
    {msRing, comm::MS_RING_ON},
    {msRLSD, comm::MS_RLSD_ON},
}};

constexpr std::array<std::pair<TLineError, comm::DWORD>, 8> kLineErrorBits = {{
    {leFrame, comm::CE_FRAME},
    {leRxParity, comm::CE_RXPARITY},
    {leOverrun, comm::CE_OVERRUN},
    {leBreak, comm::CE_BREAK},
    {leDeviceIo, comm::CE_IOE},
    {leMode, comm::CE_MODE},
    {leRxOver, comm::CE_RXOVER},
    {leTxFull, comm::CE_TXFULL},
}};

}  // namespace

TIoOperation::TIoOperation() { Overlapped.hEvent = comm::CreateEvent(true, true); }

TIoOperation::~TIoOperation() { comm::CloseHandle(Overlapped.hEvent); }

TIoOperationPtr TCustomComPort::NewIoOperation() { return std::make_unique<TIoOperation>(); }

void TCustomComPort::FreeIoOperation(TIoOperationPtr& Operation) { Operation.reset(); }

std::int32_t TCustomComPort::StartWriteBuffer(const void* Buffer, std::int32_t Count,
                                              TIoOperation* Operation) {
  if (!Operation) throw EComPort(ecAsyncParameter);
  // A negative count writes nothing rather than copying from nowhere.
  const std::int32_t size = std::max<std::int32_t>(Count, 0);
  Operation->Kind = ikWrite;
  Operation->Data.reset(new char[static_cast<std::size_t>(size)]);
  if (size > 0) std::memcpy(Operation->Data.get(), Buffer, static_cast<std::size_t>(size));
  Operation->Size = size;
  comm::DWORD done = 0;
  if (!StartedOrPending(device_->WriteFile(handle_, Operation->Data.get(), static_cast<comm::DWORD>(size),
                                           &done, &Operation->Overlapped)))
    throw EComPort(ecWriteFile, LastSystemError());
  PassSignalToLinks(lnTx, true);
  return static_cast<std::int32_t>(done);
}

std::int32_t TCustomComPort::StartWriteText(const std::string& Text, TIoOperation* Operation) {
  if (Text.empty()) return 0;
  return StartWriteBuffer(Text.data(), static_cast<std::int32_t>(Text.size()), Operation);
}

std::int32_t TCustomComPort::StartReadBuffer(void* Buffer, std::int32_t Count, TIoOperation* Operation) {
  if (!Operation) throw EComPort(ecAsyncParameter);
  Operation->Kind = ikRead;
  // A negative count would let the device write past the caller's buffer.
  const auto size = static_cast<comm::DWORD>(std::max<std::int32_t>(Count, 0));
  comm::DWORD done = 0;
  if (!StartedOrPending(device_->ReadFile(handle_, Buffer, size, &done, &Operation->Overlapped)))
    throw EComPort(ecReadFile, LastSystemError());
  return static_cast<std::int32_t>(done);
}

std::int32_t TCustomComPort::StartReadText(std::string& Text, std::int32_t Count, TIoOperation* Operation) {
  if (Count <= 0) {
    Text.clear();
    return 0;
  }
  Text.assign(static_cast<std::size_t>(Count), '\0');
  return StartReadBuffer(Text.data(), Count, Operation);
}

std::int32_t TCustomComPort::AwaitCompletion(TIoOperation* Operation) {
  if (!Operation) throw EComPort(ecAsyncParameter);
  // The device time-outs are what bound a read or a write.
  comm::DWORD transferred = 0;
  const bool completed =
      comm::WaitForSingleObject(Operation->Overlapped.hEvent, comm::INFINITE) == comm::WAIT_OBJECT_0 &&
      device_->GetOverlappedResult(handle_, &Operation->Overlapped, &transferred, false);
  if (!completed) throw EComPort(Operation->Kind == ikWrite ? ecWriteFile : ecReadFile, LastSystemError());
  const auto count = static_cast<std::int32_t>(transferred);
  if (Operation->Kind == ikRead) {
    // Asked only for a link that listens: on a tty the count costs a system
    // call that waits for the kernel's receive work.
    if (HasLinkFor(lnRx) && QueryInputCount() == 0) PassSignalToLinks(lnRx, false);
  } else if (Operation->Data) {
    // A write ended by its time-out sent only the first `count` bytes.
    PassTxDataToLinks(Operation->Data.get(), std::clamp(count, 0, Operation->Size));
  }
  return count;
}

TIoOperationPtr TCustomComPort::TakeSyncOperation() {
  if (TIoOperation* spare = spareOperation_.exchange(nullptr, std::memory_order_acquire)) return TIoOperationPtr(spare);
  return NewIoOperation();
}

void TCustomComPort::KeepSyncOperation(TIoOperationPtr Operation) {
  // As a new record: no transfer, no bytes (a zero-byte read starts none and
  // must count 0). Its event stays signalled, as a new one's is.
  Operation->Data.reset();
  Operation->Size = 0;
  Operation->Kind = ikWrite;
  const comm::HANDLE event = Operation->Overlapped.hEvent;
  Operation->Overlapped = comm::OVERLAPPED{};
  Operation->Overlapped.hEvent = event;
  TIoOperation* none = nullptr;
  if (spareOperation_.compare_exchange_strong(none, Operation.get(), std::memory_order_release)) Operation.release();
}

// A transfer that throws drops its record with it, as before: it is kept only
// once AwaitCompletion has seen it end.
std::int32_t TCustomComPort::WriteText(const std::string& Text) {
  if (Text.empty()) return 0;
  TIoOperationPtr operation = TakeSyncOperation();
  StartWriteText(Text, operation.get());
  const std::int32_t count = AwaitCompletion(operation.get());
  KeepSyncOperation(std::move(operation));
  return count;
}

std::int32_t TCustomComPort::ReadBuffer(void* Buffer, std::int32_t Count) {
  TIoOperationPtr operation = TakeSyncOperation();
  StartReadBuffer(Buffer, Count, operation.get());
  const std::int32_t count = AwaitCompletion(operation.get());
  KeepSyncOperation(std::move(operation));
  return count;
}

std::int32_t TCustomComPort::ReadText(std::string& Text, std::int32_t Count) {
  TIoOperationPtr operation = TakeSyncOperation();
  StartReadText(Text, Count, operation.get());
  const std::int32_t count = AwaitCompletion(operation.get());
  Text.resize(static_cast<std::size_t>(std::max<std::int32_t>(count, 0)));
  KeepSyncOperation(std::move(operation));
  return count;
}

std::int32_t TCustomComPort::QueryInputCount() {
  comm::DWORD errors = 0;
  comm::COMSTAT status;
  if (!device_->ClearCommError(handle_, &errors, &status)) throw EComPort(ecClearCommError, LastSystemError());
  return static_cast<std::int32_t>(status.cbInQue);
}

TModemSignals TCustomComPort::QueryModemSignals() {
  comm::DWORD status = 0;
  if (!device_->GetCommModemStatus(handle_, &status)) throw EComPort(ecModemStatus, LastSystemError());
  TModemSignals signals;
  for (auto [signal, bit] : kModemBits)
    if (status & bit) signals.Include(signal);
  return signals;
}

TComErrors TCustomComPort::QueryLineErrors() {
  comm::DWORD errors = 0;
  comm::COMSTAT status;
  if (!device_->ClearCommError(handle_, &errors, &status)) throw EComPort(ecClearCommError, LastSystemError());
  TComErrors result;
  for (auto [error, bit] : kLineErrorBits)
    if (errors & bit) result.Include(error);
  if (!parity_->Check()) result.Exclude(leRxParity);
  return result;
}

int TCustomComPort::LossErrno() const {
  int err = 0;
  return connected_ && device_->GetCommLossErrno(handle_, &err) ? err : 0;
}

void TCustomComPort::SetDtrLine(bool On) {
  if (!device_->EscapeCommFunction(handle_, On ? comm::SETDTR : comm::CLRDTR))
    throw EComPort(ecEscapeFunction, LastSystemError());
}

void TCustomComPort::SetRtsLine(bool On) {
  if (!device_->EscapeCommFunction(handle_, On ? comm::SETRTS : comm::CLRRTS))
    throw EComPort(ecEscapeFunction, LastSystemError());
}

void TCustomComPort::AbortPendingIo() {
  if (!device_->PurgeComm(handle_, comm::PURGE_TXABORT | comm::PURGE_RXABORT))
    throw EComPort(ecPurge, LastSystemError());
}

}  // namespace serial
