// The device calls the port component makes, behind one interface so that a
// test can count or refuse them. SystemDeviceApi() forwards to this layer.
#pragma once

#include "comm.h"
#include "comm_extensions.h"

namespace comm {

// Each method's body is the plain forwarding call, so a test derives from this class and overrides
// just the calls it wants to count or refuse; the rest still reach the layer. The comm:: qualifier
// is needed: without it the name would find the method itself and recurse.
class DeviceApi {
 public:
  virtual ~DeviceApi() = default;
  virtual HANDLE CreateFile(const std::string& path) { return comm::CreateFile(path); }
  virtual BOOL SetupComm(HANDLE h, DWORD in, DWORD out) { return comm::SetupComm(h, in, out); }
  virtual BOOL SetCommState(HANDLE h, const DCB* dcb) { return comm::SetCommState(h, dcb); }
  virtual BOOL SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* t) { return comm::SetCommTimeouts(h, t); }
  virtual BOOL SetCommMask(HANDLE h, DWORD mask) { return comm::SetCommMask(h, mask); }
  virtual BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) { return comm::WaitCommEvent(h, mask, ov); }
  // Differs from TakeCommNotice in the flag that reaches Device::TakeEvents: false here, true
  // there.
  virtual BOOL TakeCommEvents(HANDLE h, DWORD* mask) { return comm::TakeCommEvents(h, mask); }
  virtual BOOL OpenCommEventNotice(HANDLE h, int* fd) { return comm::OpenCommEventNotice(h, fd); }
  virtual BOOL TakeCommNotice(HANDLE h, DWORD* mask) { return comm::TakeCommNotice(h, mask); }
  virtual BOOL HoldCommNotice(HANDLE h, BOOL held) { return comm::HoldCommNotice(h, held); }
  // Works on the calling thread's own list of pumped devices, so attach and detach belong on the
  // same thread.
  virtual BOOL AttachCommPumper(HANDLE h) { return comm::AttachCommPumper(h); }
  virtual BOOL DetachCommPumper(HANDLE h) { return comm::DetachCommPumper(h); }
  // A null `ov` makes the call wait until the request ends. With one, false and ERROR_IO_PENDING
  // mean that it is still running, and `ov` must outlive it.
  virtual BOOL ReadFile(HANDLE h, void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
    return comm::ReadFile(h, buf, n, done, ov);
  }
  virtual BOOL WriteFile(HANDLE h, const void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
    return comm::WriteFile(h, buf, n, done, ov);
  }
  virtual BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* n, BOOL wait) {
    return comm::GetOverlappedResult(h, ov, n, wait);
  }
  virtual BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) { return comm::ClearCommError(h, errors, stat); }
  virtual BOOL GetCommModemStatus(HANDLE h, DWORD* status) { return comm::GetCommModemStatus(h, status); }
  virtual BOOL GetCommLossErrno(HANDLE h, int* err) { return comm::GetCommLossErrno(h, err); }
  virtual BOOL EscapeCommFunction(HANDLE h, DWORD fn) { return comm::EscapeCommFunction(h, fn); }
  virtual BOOL SetCommLowLatency(HANDLE h, BOOL on) { return comm::SetCommLowLatency(h, on); }
  virtual BOOL PurgeComm(HANDLE h, DWORD flags) { return comm::PurgeComm(h, flags); }
  // Takes event handles as well as device handles.
  virtual BOOL CloseHandle(HANDLE h) { return comm::CloseHandle(h); }
};

// The process-wide forwarding instance.
DeviceApi& SystemDeviceApi();

}  // namespace comm
