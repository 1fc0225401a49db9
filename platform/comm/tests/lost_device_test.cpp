// A device that goes away: raised once, requests fail, and nothing spins.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "comm/comm_extensions.h"
#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::kAllEvents;
using testing_support::Op;

// A transport whose descriptor stays readable, as a hung-up tty's does, whose
// reads give what arrived before the hang-up and then report it, and whose
// transmitter takes two bytes and never empties.
class VanishingTransport : public detail::Transport {
 public:
  VanishingTransport() : fd_(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~VanishingTransport() override { close(fd_); }
  // Bytes that arrive and the hang-up after them, in one go: the device meets
  // both in the same drain.
  void Vanish(const std::string& lastBytes = "") {
    {
      std::lock_guard lock(mutex_);
      input_ = lastBytes;
      gone_ = true;
    }
    listener_.load()->DeviceLost();
  }

  int Fd() const override { return fd_; }
  void Start(detail::TransportListener* listener) override { listener_ = listener; }
  void Stop() override {}
  DWORD Configure(const DCB&) override { return ERROR_SUCCESS; }
  detail::IoStatus Read(std::vector<detail::InputItem>& out, std::size_t max, DWORD&, DWORD&) override {
    std::lock_guard lock(mutex_);
    if (!input_.empty()) {
      const std::size_t n = std::min(max, input_.size());
      for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<std::uint8_t>(input_[i])});
      input_.erase(0, n);
      return detail::IoStatus::kOk;
    }
    return gone_ ? detail::IoStatus::kHangUp : detail::IoStatus::kWouldBlock;
  }
  detail::IoStatus Write(const std::uint8_t*, std::size_t count, std::size_t& accepted, DWORD&) override {
    if (std::lock_guard lock(mutex_); gone_) return detail::IoStatus::kHangUp;
    accepted = std::min(count, room_);
    room_ -= accepted;
    return detail::IoStatus::kOk;
  }
  std::size_t DriverInputCount() override { return 0; }
  std::size_t DriverOutputCount() override { return 1; }
  bool TxEmptyNeedsPolling() const override { return true; }
  DWORD ModemStatus(DWORD& status) override { return status = 0, ERROR_SUCCESS; }
  DWORD Escape(DWORD) override { return ERROR_SUCCESS; }
  void DiscardDriverBuffers(bool, bool) override {}

 private:
  int fd_;
  std::mutex mutex_;
  std::string input_;
  bool gone_ = false;
  std::size_t room_ = 2;
  std::atomic<detail::TransportListener*> listener_{nullptr};
};

TEST(LostDevice, IsRaisedOnceFailsRequestsAndLeavesThePollSet) {
  auto owned = std::make_unique<VanishingTransport>();
  VanishingTransport* transport = owned.get();
  auto device = std::make_shared<detail::Device>(std::move(owned));
  device->Start();
  const HANDLE h = detail::Handles().Add(device);
  ASSERT_TRUE(SetCommMask(h, kAllEvents));
  COMMTIMEOUTS none{};
  ASSERT_TRUE(SetCommTimeouts(h, &none));

  Op wait, read, write;
  DWORD mask = 0, n = 0;
  char buf[4];
  ASSERT_FALSE(WaitCommEvent(h, &mask, &wait.ov));
  ASSERT_FALSE(ReadFile(h, buf, 4, &n, &read.ov));
  ASSERT_FALSE(WriteFile(h, "abc", 3, &n, &write.ov));
  transport->Vanish();

  ASSERT_TRUE(wait.Finish(h, n));
  EXPECT_EQ(mask, EV_ERR);
  for (Op* op : {&read, &write}) {
    EXPECT_FALSE(op->Finish(h, n));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  }
  // The event is raised once; the error stays for as long as the device is
  // gone, so a count that met the loss first does not hide it.
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(errors, CE_IOE);
  ASSERT_TRUE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(errors, CE_IOE);
  // A transport with no system to ask says the device is not there.
  int lossErrno = 0;
  ASSERT_TRUE(GetCommLossErrno(h, &lossErrno));
  EXPECT_EQ(lossErrno, ENODEV);

  EXPECT_FALSE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

  // The next event wait does not end at once (an event thread would spin)
  // and its waiter does not poll the dead descriptor.
  Op again;
  ASSERT_FALSE(WaitCommEvent(h, &mask, &again.ov));
  std::vector<pollfd> fds;
  auto deadline = detail::Clock::time_point::max();
  device->PreparePoll(-1, fds, deadline);
  device->FinishPoll(-1, fds);
  EXPECT_TRUE(fds.empty());
  EXPECT_EQ(deadline, detail::Clock::time_point::max()) << "no transmit-empty polling on a lost device";
  EXPECT_EQ(WaitForSingleObject(again.ov.hEvent, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_TRUE(again.Done()) << "closing ends it";
  EXPECT_EQ(again.ov.Internal, ERROR_OPERATION_ABORTED);
}

class LostDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<VanishingTransport>();
    transport = owned.get();
    device = std::make_shared<detail::Device>(std::move(owned));
    device->Start();
    h = detail::Handles().Add(device);
    ASSERT_TRUE(SetCommMask(h, kAllEvents));
    COMMTIMEOUTS whole{};  // a read waits for all it asked
    ASSERT_TRUE(SetCommTimeouts(h, &whole));
  }
  void TearDown() override { CloseHandle(h); }

  VanishingTransport* transport = nullptr;
  std::shared_ptr<detail::Device> device;
  HANDLE h = INVALID_HANDLE_VALUE;
};

// Bytes that came before the loss are not thrown away with it.
TEST_F(LostDeviceTest, APendingReadEndsWithWhatItGot) {
  Op read;
  DWORD n = 0;
  char buf[8] = {};
  ASSERT_FALSE(ReadFile(h, buf, sizeof buf, &n, &read.ov));
  transport->Vanish("abc");
  ASSERT_TRUE(read.Finish(h, n)) << GetLastError();
  EXPECT_EQ(std::string(buf, n), "abc");
}

// A count that meets the loss (the component counts before it reads): the
// bytes it counts can be read, and the error query after it still sees the loss.
TEST_F(LostDeviceTest, WhatTheCountReportedCanStillBeRead) {
  transport->Vanish("abcde");
  DWORD errors = 0, n = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(h, &errors, &status));
  EXPECT_EQ(errors, CE_IOE);
  ASSERT_EQ(status.cbInQue, 5u);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr)) << GetLastError();
  EXPECT_EQ(std::string(buf, n), "abc");
  Op rest;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, &rest.ov)) << "no more will come: ends at once";
  EXPECT_EQ(std::string(buf, n), "de");
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_TRUE(ClearCommError(h, &errors, &status));
  EXPECT_EQ(errors, CE_IOE);
  DWORD mask = 0;
  Op wait;
  ASSERT_TRUE(WaitCommEvent(h, &mask, &wait.ov)) << "recorded while no wait was pending";
  EXPECT_EQ(mask & EV_ERR, EV_ERR);
}

}  // namespace
}  // namespace comm
