// A device lives until its last handle closes, whoever pumps it, and opening
// and closing an idle port wakes no thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "comm/comm.h"
#include "comm/comm_extensions.h"
#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "comm/virtual_ports.h"
#include "idle_activity.h"
#include "new_virtual_pair.h"
#include "pty_pair.h"

namespace comm {
namespace {

using testing::WaitUntil;

// A fresh virtual pair; returns the name of one end.
std::string NewVirtualEnd() { return testing::NewVirtualPair("L").first; }

// The device's pumper when its handle closes.
enum class Pumper { kServiceThreadAfterWork, kThreadWaitingElsewhere, kClosingThread };

// On a virtual end: having no descriptor, an idle one is polled for nothing,
// so its close wakes no pumper, attached or not.
class DeviceLifetimeTest : public ::testing::TestWithParam<Pumper> {
 protected:
  void SetUp() override {
    device_ = CreateFile(kDevicePrefix + NewVirtualEnd());
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    held_ = detail::Handles().Find<detail::Device>(device_);
    ASSERT_FALSE(held_.expired());
  }
  void TearDown() override {
    SetEvent(stop_);
    if (pumper_.joinable()) pumper_.join();
    CloseHandle(stop_);
  }

  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::weak_ptr<detail::Device> held_;
  HANDLE stop_ = CreateEvent(true, false);
  std::atomic<bool> attached_{false};
  std::thread pumper_;
};

TEST_P(DeviceLifetimeTest, TheCloseFreesTheDevice) {
  switch (GetParam()) {
    case Pumper::kServiceThreadAfterWork: {
      // The service thread ends this read at its time-out: it has polled the
      // device and takes it into every round from then on.
      COMMTIMEOUTS timeouts{0, 0, 10, 0, 0};
      ASSERT_TRUE(SetCommTimeouts(device_, &timeouts));
      char byte = 0;
      DWORD n = 1;
      ASSERT_TRUE(ReadFile(device_, &byte, 1, &n, nullptr));
      EXPECT_EQ(n, 0u);
      break;
    }
    case Pumper::kThreadWaitingElsewhere:
      pumper_ = std::thread([this] {
        attached_ = AttachCommPumper(device_);
        WaitForSingleObject(stop_, INFINITE);
      });
      ASSERT_TRUE(WaitUntil([this] { return attached_.load(); }));
      break;
    case Pumper::kClosingThread:
      // Closing needs no detach first.
      ASSERT_TRUE(AttachCommPumper(device_));
      break;
  }
  ASSERT_TRUE(CloseHandle(device_));
  EXPECT_TRUE(WaitUntil([&] { return held_.expired(); })) << "the closed device is still held";
}

INSTANTIATE_TEST_SUITE_P(Pumpers, DeviceLifetimeTest,
                         ::testing::Values(Pumper::kServiceThreadAfterWork, Pumper::kThreadWaitingElsewhere,
                                           Pumper::kClosingThread),
                         [](const auto& pumper) {
                           switch (pumper.param) {
                             case Pumper::kServiceThreadAfterWork: return "ServiceThreadAfterWork";
                             case Pumper::kThreadWaitingElsewhere: return "ThreadWaitingElsewhere";
                             default: return "ClosingThread";
                           }
                         });

TEST(IdlePortTest, OpeningAndClosingWakesNoThread) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string virtualEnd = NewVirtualEnd();
  const auto cycle = [](const std::string& name) {
    const HANDLE h = CreateFile(kDevicePrefix + name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetupComm(h, 4096, 4096));
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    ASSERT_TRUE(CloseHandle(h));
  };
  cycle(pty.slavePath());  // starts the service thread
  const long before = testing::VoluntarySwitches(false);
  for (int i = 0; i < 200; ++i) {
    cycle(pty.slavePath());
    cycle(virtualEnd);
  }
  // A close that woke the service thread would show 400 times.
  EXPECT_LE(testing::VoluntarySwitches(false) - before, 5);
}

}  // namespace
}  // namespace comm
