// The component's device seam for tests: logs the name of every device call
// and either forwards it to the real layer or, standing alone, answers as a
// healthy device that completes every transfer at once. Any call can be made
// to fail with a chosen error.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comm/device_api.h"
#include "toolkit/wake_fd.h"

namespace serial::testing {

class RecordingDevice : public comm::DeviceApi {
 public:
  static constexpr comm::HANDLE kFakeHandle = 4242;

  explicit RecordingDevice(bool forward = false) : forward_(forward) {}
  ~RecordingDevice() override {
    if (notice_ >= 0) close(notice_);
  }
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Adds a line of the test's own (a handler ran) to the same log.
  void Note(const std::string& line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(line);
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Makes every later call of `name` fail with `error`.
  void Refuse(const std::string& name, comm::DWORD error) {
    std::lock_guard lock(mutex_);
    refused_[name] = error;
  }

  // What the stand-alone device was last given, and what it answers.
  std::string lastPath;
  comm::DCB lastDcb;
  comm::COMMTIMEOUTS lastTimeouts;
  comm::DWORD lastInQueue = 0, lastOutQueue = 0;
  comm::DWORD modemStatus = 0;
  comm::DWORD lineErrors = 0;
  std::string input;           // bytes waiting to be read
  comm::DWORD writeLimit = ~0u;  // a write sends at most this many bytes
  std::string written;
  std::vector<comm::DWORD> escapes;
  std::vector<comm::DWORD> masks;   // every SetCommMask
  std::vector<comm::DWORD> purges;  // every PurgeComm
  comm::DWORD extraInQueue = 0;     // counted as waiting but never readable

  // Completes the event wait that is pending, or the next one, with `mask`;
  // with no wait pending, the event notice turns readable.
  void RaiseEvents(comm::DWORD mask) {
    std::lock_guard lock(mutex_);
    if (pendingWait_) {
      CompleteWait(mask);
    } else {
      raised_.push_back(mask);
      FollowNotice();
    }
  }

  comm::HANDLE CreateFile(const std::string& path) override {
    if (Log("CreateFile")) return comm::INVALID_HANDLE_VALUE;
    if (forward_) return DeviceApi::CreateFile(path);
    lastPath = path;
    return kFakeHandle;
  }
  comm::BOOL SetupComm(comm::HANDLE h, comm::DWORD in, comm::DWORD out) override {
    if (Log("SetupComm")) return false;
    if (forward_) return DeviceApi::SetupComm(h, in, out);
    lastInQueue = in;
    lastOutQueue = out;
    return true;
  }
  comm::BOOL SetCommState(comm::HANDLE h, const comm::DCB* dcb) override {
    if (Log("SetCommState")) return false;
    if (forward_) return DeviceApi::SetCommState(h, dcb);
    lastDcb = *dcb;
    return true;
  }
  comm::BOOL SetCommTimeouts(comm::HANDLE h, const comm::COMMTIMEOUTS* t) override {
    if (Log("SetCommTimeouts")) return false;
    if (forward_) return DeviceApi::SetCommTimeouts(h, t);
    lastTimeouts = *t;
    return true;
  }
  comm::BOOL SetCommMask(comm::HANDLE h, comm::DWORD mask) override {
    if (Log("SetCommMask")) return false;
    if (forward_) return DeviceApi::SetCommMask(h, mask);
    std::lock_guard lock(mutex_);
    masks.push_back(mask);
    // A new mask completes the wait in progress, with no events.
    if (pendingWait_) CompleteWait(0);
    return true;
  }
  comm::BOOL WaitCommEvent(comm::HANDLE h, comm::DWORD* mask, comm::OVERLAPPED* ov) override {
    if (Log("WaitCommEvent")) return false;
    if (forward_) return DeviceApi::WaitCommEvent(h, mask, ov);
    std::lock_guard lock(mutex_);
    comm::ResetEvent(ov->hEvent);
    ov->Internal = comm::STATUS_PENDING;
    pendingMask_ = mask;
    pendingWait_ = ov;
    if (!raised_.empty()) {
      CompleteWait(raised_.front());
      raised_.erase(raised_.begin());
      return true;
    }
    comm::SetLastError(comm::ERROR_IO_PENDING);
    return false;
  }
  comm::BOOL TakeCommEvents(comm::HANDLE h, comm::DWORD* mask) override {
    if (Log("TakeCommEvents")) return false;
    if (forward_) return DeviceApi::TakeCommEvents(h, mask);
    std::lock_guard lock(mutex_);
    *mask = 0;
    if (!pendingWait_) *mask = TakeRaised();
    return true;
  }
  // The stand-alone device's notice: an eventfd readable while raised sets
  // wait and it is not held; a take takes one set.
  comm::BOOL OpenCommEventNotice(comm::HANDLE h, int* fd) override {
    if (Log("OpenCommEventNotice")) return false;
    if (forward_) return DeviceApi::OpenCommEventNotice(h, fd);
    std::lock_guard lock(mutex_);
    if (notice_ < 0) notice_ = toolkit::OpenWakeFd();
    *fd = fcntl(notice_, F_DUPFD_CLOEXEC, 0);
    FollowNotice();
    return *fd >= 0;
  }
  comm::BOOL TakeCommNotice(comm::HANDLE h, comm::DWORD* mask) override {
    if (Log("TakeCommNotice")) return false;
    if (forward_) return DeviceApi::TakeCommNotice(h, mask);
    std::lock_guard lock(mutex_);
    *mask = pendingWait_ ? 0 : TakeRaised();
    return true;
  }
  comm::BOOL HoldCommNotice(comm::HANDLE h, comm::BOOL held) override {
    if (Log("HoldCommNotice")) return false;
    if (forward_) return DeviceApi::HoldCommNotice(h, held);
    std::lock_guard lock(mutex_);
    held_ = held;
    FollowNotice();
    return true;
  }
  comm::BOOL ReadFile(comm::HANDLE h, void* buf, comm::DWORD n, comm::DWORD* done,
                      comm::OVERLAPPED* ov) override {
    if (Log("ReadFile")) return false;
    if (forward_) return DeviceApi::ReadFile(h, buf, n, done, ov);
    const std::size_t count = std::min<std::size_t>(n, input.size());
    std::memcpy(buf, input.data(), count);
    input.erase(0, count);
    return Complete(ov, count, done);
  }
  comm::BOOL WriteFile(comm::HANDLE h, const void* buf, comm::DWORD n, comm::DWORD* done,
                       comm::OVERLAPPED* ov) override {
    if (Log("WriteFile")) return false;
    if (forward_) return DeviceApi::WriteFile(h, buf, n, done, ov);
    const std::size_t count = std::min(n, writeLimit);
    written.append(static_cast<const char*>(buf), count);
    return Complete(ov, count, done);
  }
  comm::BOOL GetOverlappedResult(comm::HANDLE h, comm::OVERLAPPED* ov, comm::DWORD* n,
                                 comm::BOOL wait) override {
    if (Log("GetOverlappedResult")) return false;
    if (forward_) return DeviceApi::GetOverlappedResult(h, ov, n, wait);
    *n = static_cast<comm::DWORD>(ov->InternalHigh);
    return true;
  }
  comm::BOOL ClearCommError(comm::HANDLE h, comm::DWORD* errors, comm::COMSTAT* stat) override {
    if (Log("ClearCommError")) return false;
    if (forward_) return DeviceApi::ClearCommError(h, errors, stat);
    *errors = lineErrors;
    lineErrors = 0;
    *stat = comm::COMSTAT{};
    stat->cbInQue = static_cast<comm::DWORD>(input.size()) + extraInQueue;
    return true;
  }
  comm::BOOL GetCommModemStatus(comm::HANDLE h, comm::DWORD* status) override {
    if (Log("GetCommModemStatus")) return false;
    if (forward_) return DeviceApi::GetCommModemStatus(h, status);
    *status = modemStatus;
    return true;
  }
  comm::BOOL EscapeCommFunction(comm::HANDLE h, comm::DWORD fn) override {
    if (Log("EscapeCommFunction")) return false;
    if (forward_) return DeviceApi::EscapeCommFunction(h, fn);
    escapes.push_back(fn);
    return true;
  }
  comm::BOOL PurgeComm(comm::HANDLE h, comm::DWORD flags) override {
    if (Log("PurgeComm")) return false;
    if (forward_) return DeviceApi::PurgeComm(h, flags);
    std::lock_guard lock(mutex_);
    purges.push_back(flags);
    return true;
  }
  comm::BOOL CloseHandle(comm::HANDLE h) override {
    if (Log("CloseHandle")) return false;
    return forward_ ? DeviceApi::CloseHandle(h) : true;
  }

 private:
  // Logs the call; true when it is to fail (the last error is then set).
  bool Log(const char* name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
    auto refused = refused_.find(name);
    if (refused == refused_.end()) return false;
    comm::SetLastError(refused->second);
    return true;
  }
  // A transfer done at once: its record's event stays signalled.
  static comm::BOOL Complete(comm::OVERLAPPED* ov, std::size_t count, comm::DWORD* done) {
    ov->Internal = 0;
    ov->InternalHigh = count;
    if (done) *done = static_cast<comm::DWORD>(count);
    return true;
  }

  // Called with mutex_ held.
  comm::DWORD TakeRaised() {
    comm::DWORD mask = 0;
    if (!raised_.empty()) {
      mask = raised_.front();
      raised_.erase(raised_.begin());
    }
    FollowNotice();
    return mask;
  }
  void FollowNotice() {
    if (notice_ < 0) return;
    toolkit::ClearWakeFd(notice_);
    if (!raised_.empty() && !held_ && !pendingWait_) toolkit::SignalWakeFd(notice_);
  }
  void CompleteWait(comm::DWORD mask) {
    *pendingMask_ = mask;
    pendingWait_->Internal = 0;
    pendingWait_->InternalHigh = 0;
    comm::HANDLE event = pendingWait_->hEvent;
    pendingWait_ = nullptr;
    pendingMask_ = nullptr;
    comm::SetEvent(event);
  }

  const bool forward_;
  comm::OVERLAPPED* pendingWait_ = nullptr;
  comm::DWORD* pendingMask_ = nullptr;
  std::vector<comm::DWORD> raised_;
  int notice_ = -1;
  bool held_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, comm::DWORD> refused_;
};

}  // namespace serial::testing
