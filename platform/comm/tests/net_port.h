// A network port opened through the public calls for a test, and the byte
// streams the tests send through one.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/comm.h"
#include "virtual_pair.h"

namespace comm::testing {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes holding every byte value, 0xFF runs included.
inline Bytes EveryByteValue(std::size_t size, unsigned seed = 0) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = (i / 256) % 7 == 3 ? 0xFF : static_cast<std::uint8_t>((i * 167 + i / 256 + seed) & 0xFF);
  return b;
}

// DTR and RTS on, as a port opens them.
// This process's peak resident memory, to show what a flood does not grow
// (ctest runs each test in a process of its own).
inline long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline DCB LineBlock(DWORD baud, BYTE size, BYTE parity, BYTE stop, DWORD flags = 0) {
  DCB dcb;
  dcb.BaudRate = baud;
  dcb.Flags = DCB_fBinary | (DTR_CONTROL_ENABLE << DCB_fDtrControlShift) |
              (RTS_CONTROL_ENABLE << DCB_fRtsControlShift) | flags;
  dcb.ByteSize = size;
  dcb.Parity = parity;
  dcb.StopBits = stop;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  dcb.XonLim = dcb.XoffLim = 1024;
  return dcb;
}

// Opened in the set-up with 9600 8N1, reads waiting for their whole count.
class NetPort {
 public:
  explicit NetPort(const std::string& url) : handle_(CreateFile(url)), error_(GetLastError()) {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    const DCB dcb = LineBlock(9600, 8, NOPARITY, ONESTOPBIT);
    COMMTIMEOUTS none{};
    if (!SetupComm(handle_, 64 * 1024, 64 * 1024) || !SetCommState(handle_, &dcb) || !SetCommTimeouts(handle_, &none))
      error_ = GetLastError();
  }
  ~NetPort() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  NetPort(const NetPort&) = delete;
  NetPort& operator=(const NetPort&) = delete;

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && error_ == ERROR_SUCCESS; }
  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_; }

  // Starts an overlapped read or write; false when it failed at once.
  bool StartRead(void* buffer, std::size_t count, testing_support::Op& op) {
    DWORD n = 0;
    return ReadFile(handle_, buffer, static_cast<DWORD>(count), &n, &op.ov) || GetLastError() == ERROR_IO_PENDING;
  }
  bool StartWrite(const Bytes& data, testing_support::Op& op) {
    DWORD n = 0;
    return WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &n, &op.ov) ||
           GetLastError() == ERROR_IO_PENDING;
  }
  // Starts an event wait for `mask` (set as the port's mask).
  bool StartWait(DWORD mask, DWORD& got, testing_support::Op& op) {
    if (!SetCommMask(handle_, mask)) return false;
    return WaitCommEvent(handle_, &got, &op.ov) || GetLastError() == ERROR_IO_PENDING;
  }
  DWORD Modem() const {
    DWORD status = 0;
    EXPECT_TRUE(GetCommModemStatus(handle_, &status));
    return status;
  }

 private:
  HANDLE handle_;
  DWORD error_;
};

}  // namespace comm::testing
