// The device functions of the public API: handle look-up, argument checks and
// the overlapped conventions; the work is done by Device.
#include "comm.h"
#include "comm_extensions.h"
#include "comm/core/device.h"
#include "comm/core/event.h"
#include "comm/core/handle_table.h"
#include "comm/core/last_error.h"

namespace comm {

using namespace detail;

namespace {

// Turns an error code into the API's convention: true, or false with the code as last error.
// Success leaves an earlier last error untouched.
BOOL Outcome(DWORD error) {
  if (error == ERROR_SUCCESS) return true;
  SetLastError(error);
  return false;
}

// The returned pointer keeps the device object alive for the whole call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<Device> FindDevice(HANDLE h) {
  auto device = Handles().Find<Device>(h);
  if (!device) SetLastError(ERROR_INVALID_HANDLE);
  return device;
}

// Starts an overlapped request. With an OVERLAPPED it returns at once (pending
// requests fail with ERROR_IO_PENDING); without one it waits for the end.
template <typename Start>
BOOL Run(Device& device, OVERLAPPED* overlapped, DWORD* transferred, Start start) {
  // Cleared first, so that a request that fails or stays pending reports 0 bytes instead of the
  // caller's old value.
  if (transferred) *transferred = 0;
  if (overlapped) {
    std::shared_ptr<Event> done;
    // The caller's own event is looked up before the request starts, so a bad handle fails with
    // nothing begun. With hEvent 0 a private event stands in, since the request needs one to
    // complete.
    if (overlapped->hEvent != 0) {
      done = Handles().Find<Event>(overlapped->hEvent);
      if (!done) return Outcome(ERROR_INVALID_HANDLE);
    } else {
      done = std::make_shared<Event>(true, false);
    }
    const DWORD result = start(overlapped, done);
    // InternalHigh is read only when the request has ended; while it is pending, the pumper may
    // still be writing the record.
    if (result == ERROR_SUCCESS && transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    return Outcome(result);
  }
  // This record lives on the stack, so the function must not return before the request has ended.
  OVERLAPPED local;
  DWORD result = start(&local, std::make_shared<Event>(true, false));
  DWORD count = 0;
  // A pending request's record belongs to its pumper until it ends.
  if (result == ERROR_IO_PENDING) {
    // Waits for the end; `result` changes from ERROR_IO_PENDING to the final outcome and `count`
    // receives the bytes moved.
    result = device.Result(&local, count, true);
  } else {
    count = static_cast<DWORD>(local.InternalHigh);
  }
  // Stored on failure too, so a request that moved some bytes before it failed can still report
  // them.
  if (transferred) *transferred = count;
  return Outcome(result);
}

}  // namespace

BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue) {
  auto d = FindDevice(h);
  return d && Outcome(d->Setup(inQueue, outQueue));
}

BOOL SetCommState(HANDLE h, const DCB* dcb) {
  auto d = FindDevice(h);
  if (!d) return false;
  return dcb ? Outcome(d->SetState(*dcb)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL GetCommState(HANDLE h, DCB* dcb) {
  auto d = FindDevice(h);
  if (!d) return false;
  return dcb ? Outcome(d->GetState(*dcb)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts) {
  auto d = FindDevice(h);
  if (!d) return false;
  return timeouts ? Outcome(d->SetTimeouts(*timeouts)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts) {
  auto d = FindDevice(h);
  if (!d) return false;
  return timeouts ? Outcome(d->GetTimeouts(*timeouts)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL SetCommMask(HANDLE h, DWORD mask) {
  auto d = FindDevice(h);
  return d && Outcome(d->SetMask(mask));
}

BOOL GetCommMask(HANDLE h, DWORD* mask) {
  auto d = FindDevice(h);
  if (!d) return false;
  return mask ? Outcome(d->GetMask(*mask)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* overlapped) {
  auto d = FindDevice(h);
  if (!d) return false;
  // Checked before Run, because the request is handed this pointer and may fill it in later.
  if (!mask) return Outcome(ERROR_INVALID_PARAMETER);
  // No byte count is passed on: the answer of this request is the mask. The lambda can capture by
  // reference because Run calls it before returning.
  return Run(*d, overlapped, nullptr,
             [&](OVERLAPPED* ov, std::shared_ptr<Event> done) { return d->WaitEvent(mask, ov, std::move(done)); });
}

BOOL TakeCommEvents(HANDLE h, DWORD* mask) {
  auto d = FindDevice(h);
  if (!d) return false;
  // The false separates this from TakeCommNotice, which passes true to the same method.
  return mask ? Outcome(d->TakeEvents(*mask, false)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL OpenCommEventNotice(HANDLE h, int* fd) {
  auto d = FindDevice(h);
  if (!d) return false;
  return fd ? Outcome(d->OpenEventNotice(*fd)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL HoldCommNotice(HANDLE h, BOOL held) {
  auto d = FindDevice(h);
  return d && Outcome(d->HoldNotice(held));
}

BOOL TakeCommNotice(HANDLE h, DWORD* mask) {
  auto d = FindDevice(h);
  if (!d) return false;
  return mask ? Outcome(d->TakeEvents(*mask, true)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL AttachCommPumper(HANDLE h) {
  auto d = FindDevice(h);
  // ThreadPumped() is the calling thread's list, so the device is attached to whichever thread
  // makes this call.
  return d && Outcome(d->Attach(ThreadPumped()));
}

BOOL DetachCommPumper(HANDLE h) {
  auto d = FindDevice(h);
  if (!d) return false;
  // Detach has no outcome to report, so a valid handle is enough for success.
  d->Detach(ThreadPumped());
  return true;
}

BOOL GetCommLossErrno(HANDLE h, int* err) {
  auto d = FindDevice(h);
  if (!d) return false;
  return err ? Outcome(d->LossErrno(*err)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL SetCommLowLatency(HANDLE h, BOOL on) {
  auto d = FindDevice(h);
  return d && Outcome(d->SetLowLatency(on));
}

// The detail:: is required: the using-directive makes both functions of this name visible here,
// and the bare name would be ambiguous.
DWORD ErrorFromErrno(int err) { return detail::ErrorFromErrno(err); }

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped) {
  auto d = FindDevice(h);
  if (!d) return false;
  // A null buffer is accepted for a count of 0, where there is nothing to copy; such a request
  // still goes to the device.
  if (!buffer && count > 0) return Outcome(ERROR_INVALID_PARAMETER);
  return Run(*d, overlapped, done, [&](OVERLAPPED* ov, std::shared_ptr<Event> event) {
    return d->Read(buffer, count, ov, std::move(event));
  });
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped) {
  auto d = FindDevice(h);
  if (!d) return false;
  if (!buffer && count > 0) return Outcome(ERROR_INVALID_PARAMETER);
  return Run(*d, overlapped, done, [&](OVERLAPPED* ov, std::shared_ptr<Event> event) {
    return d->Write(buffer, count, ov, std::move(event));
  });
}

BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
  auto d = FindDevice(h);
  if (!d) return false;
  if (!overlapped) return Outcome(ERROR_INVALID_PARAMETER);
  DWORD count = 0;
  // With `wait` false, a request that is still running comes back as an error code at once. The
  // count is handed out whatever the result, and is 0 unless Result changed it.
  const DWORD result = d->Result(overlapped, count, wait);
  if (transferred) *transferred = count;
  return Outcome(result);
}

BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* status) {
  auto d = FindDevice(h);
  if (!d) return false;
  DWORD e = 0;
  COMSTAT s;
  // Collected in locals because either output pointer may be null. The device is asked even if
  // both are, and the caller's variables change only on success.
  const DWORD result = d->ClearErrors(e, s);
  if (result == ERROR_SUCCESS) {
    if (errors) *errors = e;
    if (status) *status = s;
  }
  return Outcome(result);
}

BOOL GetCommModemStatus(HANDLE h, DWORD* status) {
  auto d = FindDevice(h);
  if (!d) return false;
  return status ? Outcome(d->ModemStatus(*status)) : Outcome(ERROR_INVALID_PARAMETER);
}

BOOL EscapeCommFunction(HANDLE h, DWORD function) {
  auto d = FindDevice(h);
  return d && Outcome(d->Escape(function));
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
  auto d = FindDevice(h);
  return d && Outcome(d->Purge(flags));
}

}  // namespace comm
