// A fresh virtual pair per test, opened at both ends, and small helpers for
// overlapped requests that wait with a deadline, never a sleep.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "comm/comm.h"
#include "comm/virtual_ports.h"

namespace comm::testing_support {

inline constexpr DWORD kDeadlineMs = 10000;
inline constexpr DWORD kAllEvents = EV_RXCHAR | EV_RXFLAG | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK |
                                    EV_ERR | EV_RING | EV_RX80FULL;

// One overlapped request with its own manual-reset event.
struct Op {
  OVERLAPPED ov;
  Op() { ov.hEvent = CreateEvent(true, false); }
  ~Op() { CloseHandle(ov.hEvent); }
  Op(const Op&) = delete;
  Op& operator=(const Op&) = delete;
  bool Done() { return WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }
  // Waits (with a deadline) for the end; returns the result and its count.
  bool Finish(HANDLE device, DWORD& count) {
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, kDeadlineMs), WAIT_OBJECT_0) << "request did not end";
    return GetOverlappedResult(device, &ov, &count, false);
  }
};

class VirtualPairTest : public ::testing::Test {
 public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const int n = ++counter;
    nameA = "TA" + std::to_string(n);
    nameB = "TB" + std::to_string(n);
    ASSERT_TRUE(virt::CreatePair(nameA, nameB));
    a = CreateFile(kDevicePrefix + nameA);
    b = CreateFile(kDevicePrefix + nameB);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  }

  static void SetFlags(HANDLE h, DWORD flags, char evtChar = 0) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.Flags = flags | DCB_fBinary;
    dcb.EvtChar = evtChar;
    ASSERT_TRUE(SetCommState(h, &dcb));
  }
  static void SetTimeouts(HANDLE h, DWORD interval, DWORD multiplier, DWORD constant, DWORD writeMultiplier = 0,
                          DWORD writeConstant = 0) {
    COMMTIMEOUTS t{interval, multiplier, constant, writeMultiplier, writeConstant};
    ASSERT_TRUE(SetCommTimeouts(h, &t));
  }
  // Writes and waits for the write to end; returns the count that went out.
  static DWORD Send(HANDLE h, const std::string& bytes) {
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    return n;
  }
  // Reads exactly `count` bytes (all-zero time-outs wait for all of them).
  static std::string Receive(HANDLE h, DWORD count) {
    SetTimeouts(h, 0, 0, 0);
    std::string s(count, '\0');
    Op op;
    DWORD n = 0;
    if (!ReadFile(h, s.data(), count, &n, &op.ov)) {
      EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
      EXPECT_TRUE(op.Finish(h, n));
    }
    s.resize(n);
    return s;
  }
  static DWORD InQueue(HANDLE h) {
    COMSTAT st;
    DWORD errors = 0;
    EXPECT_TRUE(ClearCommError(h, &errors, &st));
    return st.cbInQue;
  }
  static DWORD Lines(HANDLE h) {
    DWORD s = 0;
    EXPECT_TRUE(GetCommModemStatus(h, &s));
    return s;
  }

  std::string nameA, nameB;
  HANDLE a = INVALID_HANDLE_VALUE;
  HANDLE b = INVALID_HANDLE_VALUE;
};

}  // namespace comm::testing_support
