// One pumper per device: a device moves while nobody waits on it, and asking
// for the input count never swallows the wake-up a byte's arrival owes a
// pending wait. Each on a pseudo-terminal and on a virtual pair; completion
// is read from the event's state, which wakes and pumps nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "comm/comm.h"
#include "comm/virtual_ports.h"
#include "comm/core/event.h"
#include "comm/core/handle_table.h"
#include "pty_pair.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing::PtyPair;
using testing::WaitUntil;
using testing_support::Op;

// The far end of the device under test.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  virtual void Send(const std::string& bytes) = 0;
  // What arrived within `deadline`, up to `count` bytes.
  virtual std::string Receive(std::size_t count, std::chrono::milliseconds deadline) = 0;
};

class PtyFarEnd : public FarEnd {
 public:
  explicit PtyFarEnd(const PtyPair& pty) : pty_(pty) {}
  void Send(const std::string& bytes) override {
    ASSERT_TRUE(pty_.WriteMaster(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  }
  std::string Receive(std::size_t count, std::chrono::milliseconds deadline) override {
    const auto got = pty_.ReadMaster(count, deadline);
    return std::string(got.begin(), got.end());
  }

 private:
  const PtyPair& pty_;
};

class VirtualFarEnd : public FarEnd {
 public:
  explicit VirtualFarEnd(HANDLE h) : h_(h) {
    // Each read returns after 20 ms of quiet, so the far end reads what arrives.
    COMMTIMEOUTS t{0, 0, 20, 0, 0};
    SetCommTimeouts(h_, &t);
  }
  void Send(const std::string& bytes) override {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    ASSERT_EQ(n, bytes.size());
  }
  std::string Receive(std::size_t count, std::chrono::milliseconds deadline) override {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      std::string chunk(count - got.size(), '\0');
      DWORD n = 0;
      if (!ReadFile(h_, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) break;
      got.append(chunk, 0, n);
    }
    return got;
  }

 private:
  HANDLE h_;
};

enum class Kind { kPty, kVirtual };

class PumperTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kPty) {
      ASSERT_TRUE(pty_.ok());
      near_ = CreateFile(kDevicePrefix + pty_.slavePath());
      far_ = std::make_unique<PtyFarEnd>(pty_);
    } else {
      static std::atomic<int> counter{0};
      const std::string a = "PA" + std::to_string(++counter), b = "PB" + std::to_string(counter.load());
      ASSERT_TRUE(virt::CreatePair(a, b));
      near_ = CreateFile(kDevicePrefix + a);
      farHandle_ = CreateFile(kDevicePrefix + b);
      ASSERT_NE(farHandle_, INVALID_HANDLE_VALUE);
      far_ = std::make_unique<VirtualFarEnd>(farHandle_);
    }
    ASSERT_NE(near_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (near_ != INVALID_HANDLE_VALUE) CloseHandle(near_);
    if (farHandle_ != INVALID_HANDLE_VALUE) CloseHandle(farHandle_);
  }

  // Whether the request of `op` has ended, without waiting on it (a wait
  // could move the device).
  static bool Ended(const Op& op) {
    auto event = detail::Handles().Find<detail::Event>(op.ov.hEvent);
    return event && event->IsSignalled();
  }

  static std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }

  PtyPair pty_;
  HANDLE near_ = INVALID_HANDLE_VALUE;
  HANDLE farHandle_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<FarEnd> far_;
};

// More than a pty or the virtual wire takes at once.
constexpr std::size_t kLargeWrite = 256 * 1024;
constexpr auto kDeadline = std::chrono::seconds(10);

TEST_P(PumperTest, AnOverlappedWriteGoesOutWhileNobodyWaitsForIt) {
  const std::string data = Pattern(kLargeWrite);
  Op write;
  DWORD n = 0;
  if (!WriteFile(near_, data.data(), static_cast<DWORD>(data.size()), &n, &write.ov)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  const std::string got = far_->Receive(data.size(), kDeadline);
  EXPECT_EQ(got.size(), data.size()) << "the rest of the write waited for someone to wait on it";
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(WaitUntil([&] { return Ended(write); }, kDeadline));
  ASSERT_TRUE(GetOverlappedResult(near_, &write.ov, &n, false));
  EXPECT_EQ(n, data.size());
}

TEST_P(PumperTest, AReadEndsAtItsTotalTimeOutWhileNobodyWaitsForIt) {
  COMMTIMEOUTS t{0, 0, 30, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(near_, &t));
  char buffer[16];
  Op read;
  DWORD n = 0;
  ASSERT_FALSE(ReadFile(near_, buffer, sizeof buffer, &n, &read.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_TRUE(WaitUntil([&] { return Ended(read); }, kDeadline)) << "the time-out waited for someone to wait";
  ASSERT_TRUE(GetOverlappedResult(near_, &read.ov, &n, false));
  EXPECT_EQ(n, 0u);
}

TEST_P(PumperTest, TransmitEmptyIsRaisedWhileNobodyWaits) {
  ASSERT_TRUE(SetCommMask(near_, EV_TXEMPTY));
  DWORD mask = 0, n = 0;
  Op wait;
  ASSERT_FALSE(WaitCommEvent(near_, &mask, &wait.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  const std::string data = Pattern(kLargeWrite);
  Op write;
  if (!WriteFile(near_, data.data(), static_cast<DWORD>(data.size()), &n, &write.ov)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  EXPECT_EQ(far_->Receive(data.size(), kDeadline).size(), data.size());
  EXPECT_TRUE(WaitUntil([&] { return Ended(wait); }, kDeadline)) << "transmit-empty waited for someone to wait";
  EXPECT_TRUE(GetOverlappedResult(near_, &wait.ov, &n, false));
  EXPECT_EQ(mask, EV_TXEMPTY);
  EXPECT_TRUE(WaitUntil([&] { return Ended(write); }, kDeadline));
}

// A thread waits for a byte; as the byte arrives another thread asks for the
// input count, once. The count must not take the byte where the wait's
// pumper no longer sees it: the wait ends with this byte, not with the next
// one. Whether it ended is read from the event's state, which moves nothing.
TEST_P(PumperTest, CountingInputNeverSwallowsTheWakeUpOfAPendingWait) {
  COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};  // reads return what is there at once
  ASSERT_TRUE(SetCommTimeouts(near_, &t));
  constexpr int kRuns = 100;
  int late = 0;
  for (int run = 0; run < kRuns; ++run) {
    DWORD mask = 0, n = 0;
    Op wait;
    ASSERT_TRUE(SetCommMask(near_, EV_RXCHAR));  // forgets what the last run recorded
    ASSERT_FALSE(WaitCommEvent(near_, &mask, &wait.ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
      waiting.store(true);
      WaitForSingleObject(wait.ov.hEvent, 5000);
    });
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::yield();  // let it settle into its wait (a likelier race, not a condition)
    far_->Send("x");
    DWORD errors = 0;
    COMSTAT status;
    ASSERT_TRUE(ClearCommError(near_, &errors, &status));
    if (!WaitUntil([&] { return Ended(wait); }, std::chrono::milliseconds(1000))) {
      ++late;
      ASSERT_TRUE(SetCommMask(near_, EV_RXCHAR));  // ends the wait
    }
    waiter.join();
    char byte = 0;
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(near_, &byte, 1, &n, nullptr) && n == 1; }));
    ASSERT_EQ(byte, 'x');
  }
  EXPECT_EQ(late, 0) << late << " of " << kRuns << " waits missed the byte that arrived while counting";
}

// Bytes that came while no event mask was set (a port's event thread sets it
// only after the open configured the line, and the far end may already be
// sending): whether configuring took them into the queue or left them in the
// driver, the first wait of the mask ends with their arrival.
TEST_P(PumperTest, InputFromBeforeTheMaskEndsTheFirstWait) {
  far_->Send("abc");
  DCB dcb;
  ASSERT_TRUE(GetCommState(near_, &dcb));
  ASSERT_TRUE(SetCommState(near_, &dcb));
  ASSERT_TRUE(SetupComm(near_, 4096, 4096));
  ASSERT_TRUE(SetCommMask(near_, EV_RXCHAR));
  DWORD mask = 0, n = 0;
  Op wait;
  if (!WaitCommEvent(near_, &mask, &wait.ov)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  ASSERT_TRUE(WaitUntil([&] { return Ended(wait); }, std::chrono::seconds(2))) << "the bytes were taken as no event";
  ASSERT_TRUE(GetOverlappedResult(near_, &wait.ov, &n, false));
  EXPECT_EQ(mask, EV_RXCHAR);
}

INSTANTIATE_TEST_SUITE_P(Devices, PumperTest, ::testing::Values(Kind::kPty, Kind::kVirtual),
                         [](const auto& kind) { return kind.param == Kind::kPty ? "Pty" : "VirtualPair"; });

}  // namespace
}  // namespace comm
