// A device that goes away: reported once, requests fail, and nothing spins.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "comm/detail/device.h"
#include "comm/detail/handle_table.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::kAllEvents;
using testing_support::Op;

// A transport whose descriptor stays readable, as a hung-up tty's does, whose
// reads report the hang-up once it is gone, and whose transmitter takes two
// bytes and never empties.
class VanishingTransport : public detail::Transport {
 public:
  VanishingTransport() : fd_(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~VanishingTransport() override { close(fd_); }
  void Vanish() {
    gone_ = true;
    listener_.load()->DeviceLost();
  }

  int Fd() const override { return fd_; }
  void Start(detail::TransportListener* listener) override { listener_ = listener; }
  void Stop() override {}
  DWORD Configure(const DCB&) override { return ERROR_SUCCESS; }
  detail::IoStatus Read(std::vector<detail::InputItem>&, std::size_t, DWORD&, DWORD&) override {
    return gone_ ? detail::IoStatus::kHangUp : detail::IoStatus::kWouldBlock;
  }
  detail::IoStatus Write(const std::uint8_t*, std::size_t count, std::size_t& accepted, DWORD&) override {
    if (gone_) return detail::IoStatus::kHangUp;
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
  std::atomic<bool> gone_{false};
  std::size_t room_ = 2;
  std::atomic<detail::TransportListener*> listener_{nullptr};
};

TEST(LostDevice, IsReportedOnceFailsRequestsAndLeavesThePollSet) {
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
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(errors, CE_IOE);
  ASSERT_TRUE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(errors, 0u) << "reported once";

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

}  // namespace
}  // namespace comm
