// Virtual ports unplugged and plugged back, end to end: through the classic
// calls at the ends, and through device watches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_watch.h"
#include "idle_activity.h"
#include "pty_pair.h"
#include "readable.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using Action = DeviceNotice::Action;
using testing_support::kDeadlineMs;
using testing_support::Op;
using testing::Readable;

DeviceIdentity VirtualIdentity(const std::string& createdAs) { return {"vcom", "pair", createdAs, "00"}; }

// The virtual notices a watch has, once its descriptor says so; kernel
// notices of the machine's own devices, should any come, are left out.
std::vector<DeviceNotice> TakeVirtual(DeviceWatch& watch, std::size_t count) {
  std::vector<DeviceNotice> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    if (!Readable(watch.Fd(), 100)) continue;
    for (auto& n : watch.TakeNotices())
      if (n.identity.vendor == "vcom") got.push_back(std::move(n));
  }
  return got;
}

class Unplugging : public testing_support::VirtualPairTest {
 protected:
  void ExpectNotice(const DeviceNotice& n, Action action, const std::string& port) {
    EXPECT_EQ(n.action, action);
    EXPECT_EQ(n.port, port);
    EXPECT_EQ(n.identity, VirtualIdentity(nameA));
  }
  static DWORD OpenError(const std::string& name) {
    const HANDLE h = CreateFile(kDevicePrefix + name);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return ERROR_SUCCESS;
    }
    return GetLastError();
  }
  DeviceWatch watch;
};

TEST_F(Unplugging, AnOpenEndLosesItsDeviceAndComesBackClosed) {
  ASSERT_TRUE(SetCommMask(a, EV_ERR));
  Op wait;
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(a, &mask, &wait.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // A read for ten that got three when the device goes.
  SetTimeouts(a, 0, 0, 0);
  char in[10] = {};
  Op read;
  DWORD n = 0;
  ASSERT_FALSE(ReadFile(a, in, sizeof in, &n, &read.ov));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_EQ(Send(b, "abc"), 3u);
  ASSERT_TRUE(testing::WaitUntil([&] { return Lines(b) == (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON); }));
  EXPECT_EQ(IdentifyDevice(nameA), VirtualIdentity(nameA));

  ASSERT_TRUE(virt::Unplug(nameA));
  EXPECT_TRUE(read.Finish(a, n));
  EXPECT_EQ(std::string(in, n), "abc");
  EXPECT_TRUE(wait.Finish(a, n));
  EXPECT_EQ(mask, EV_ERR);
  DWORD errors = 0;
  COMSTAT stat;
  ASSERT_TRUE(ClearCommError(a, &errors, &stat));
  EXPECT_EQ(errors, CE_IOE);
  EXPECT_FALSE(WriteFile(a, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(OpenError(nameA), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(IdentifyDevice(nameA).Empty());
  // The far end: the cable went dead, and what it sends goes nowhere.
  EXPECT_EQ(Lines(b), 0u);
  EXPECT_EQ(Send(b, "lost"), 4u);
  auto notices = TakeVirtual(watch, 1);
  ASSERT_EQ(notices.size(), 1u);
  ExpectNotice(notices[0], Action::kRemoved, nameA);

  ASSERT_TRUE(virt::PlugBack(nameA));
  notices = TakeVirtual(watch, 1);
  ASSERT_EQ(notices.size(), 1u);
  ExpectNotice(notices[0], Action::kAdded, nameA);
  EXPECT_EQ(IdentifyDevice(nameA), VirtualIdentity(nameA));
  // The new device opens while the old handle is still held, and the old
  // handle's close leaves it alone.
  const HANDLE again = CreateFile(kDevicePrefix + nameA);
  ASSERT_NE(again, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_FALSE(WriteFile(a, "x", 1, &n, nullptr));
  ASSERT_TRUE(CloseHandle(a));
  a = again;
  EXPECT_EQ(Lines(b), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
  EXPECT_EQ(InQueue(a), 0u) << "bytes from before the unplug";
  ASSERT_EQ(Send(b, "back"), 4u);
  EXPECT_EQ(Receive(a, 4), "back");
  ASSERT_EQ(Send(a, "too"), 3u);
  EXPECT_EQ(Receive(b, 3), "too");
}

TEST_F(Unplugging, FarEndSeesItsLinesDrop) {
  ASSERT_TRUE(SetCommMask(b, EV_CTS | EV_DSR | EV_RLSD));
  Op wait;
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(b, &mask, &wait.ov));
  ASSERT_TRUE(virt::Unplug(nameA));
  DWORD n = 0;
  EXPECT_TRUE(wait.Finish(b, n));
  EXPECT_NE(mask & (EV_CTS | EV_DSR | EV_RLSD), 0u);
  EXPECT_TRUE(testing::WaitUntil([&] { return Lines(b) == 0; }));
}

TEST_F(Unplugging, PlugsBackUnderAnotherName) {
  const std::string renamed = "TR" + nameA.substr(2);
  ASSERT_TRUE(virt::Unplug(nameA));
  EXPECT_FALSE(virt::PlugBack(nameA, nameB)) << "a name in use";
  EXPECT_FALSE(virt::PlugBack(nameA, "a/b")) << "not a name";
  ASSERT_TRUE(virt::PlugBack(nameA, renamed));
  const auto notices = TakeVirtual(watch, 2);
  ASSERT_EQ(notices.size(), 2u);
  ExpectNotice(notices[0], Action::kRemoved, nameA);
  ExpectNotice(notices[1], Action::kAdded, renamed);
  EXPECT_EQ(OpenError(nameA), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(IdentifyDevice(renamed), VirtualIdentity(nameA)) << "the identity stays with the device";
  CloseHandle(a);
  a = CreateFile(kDevicePrefix + renamed);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_EQ(Send(b, "hi"), 2u);
  EXPECT_EQ(Receive(a, 2), "hi");
  // The old name is free again.
  EXPECT_TRUE(virt::CreatePair(nameA, nameA + "x"));
}

TEST_F(Unplugging, TwoQuickCyclesReportEachStepAndTheLossOnce) {
  ASSERT_TRUE(SetCommMask(a, EV_ERR));
  Op first;
  DWORD mask = 0, n = 0;
  ASSERT_FALSE(WaitCommEvent(a, &mask, &first.ov));
  DeviceWatch second;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(virt::Unplug(nameA));
    ASSERT_TRUE(virt::PlugBack(nameA));
  }
  for (DeviceWatch* w : {&watch, &second}) {
    const auto notices = TakeVirtual(*w, 4);
    ASSERT_EQ(notices.size(), 4u);
    for (int i = 0; i < 4; ++i) ExpectNotice(notices[i], i % 2 ? Action::kAdded : Action::kRemoved, nameA);
  }
  EXPECT_FALSE(Readable(watch.Fd(), 0)) << "taken notices leave the descriptor quiet";
  EXPECT_TRUE(first.Finish(a, n));
  EXPECT_EQ(mask, EV_ERR);
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(a, &errors, nullptr));
  EXPECT_EQ(errors, CE_IOE);
  // The second device's unplug is not the old handle's: nothing more for it.
  Op again;
  ASSERT_FALSE(WaitCommEvent(a, &mask, &again.ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(again.Done()) << "the loss was raised once";
  ASSERT_TRUE(CloseHandle(a));  // ends the wait while its record is alive
  a = INVALID_HANDLE_VALUE;
  EXPECT_EQ(WaitForSingleObject(again.ov.hEvent, kDeadlineMs), WAIT_OBJECT_0);
}

TEST_F(Unplugging, AnEndNotOpen) {
  ASSERT_TRUE(CloseHandle(a));
  a = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(virt::Unplug(nameA));
  EXPECT_FALSE(virt::Unplug(nameA)) << "out already";
  EXPECT_FALSE(virt::PlugBack(nameB)) << "plugged in";
  EXPECT_FALSE(virt::PlugBack("NoSuchPort"));
  EXPECT_FALSE(virt::PulseRing(nameA)) << "no controls for a pulled device";
  EXPECT_EQ(OpenError(nameA), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Lines(b), 0u);
  ASSERT_TRUE(virt::PlugBack(nameA));
  const auto notices = TakeVirtual(watch, 2);
  ASSERT_EQ(notices.size(), 2u);
  ExpectNotice(notices[0], Action::kRemoved, nameA);
  ExpectNotice(notices[1], Action::kAdded, nameA);
  EXPECT_EQ(OpenError(nameA), ERROR_SUCCESS);
}

TEST(VirtualPortNames, ListOnlyEndsPluggedInUnderTheirNames) {
  using Names = std::vector<std::string>;
  ASSERT_EQ(virt::PortNames(), (Names{"VCOM1", "VCOM2", "VCOM3", "VCOM4"}));
  ASSERT_TRUE(virt::Unplug("VCOM3"));
  EXPECT_EQ(virt::PortNames(), (Names{"VCOM1", "VCOM2", "VCOM4"}));
  ASSERT_TRUE(virt::PlugBack("VCOM3", "VCOM7"));
  EXPECT_EQ(virt::PortNames(), (Names{"VCOM1", "VCOM2", "VCOM7", "VCOM4"}));
  EXPECT_EQ(IdentifyDevice("VCOM7"), VirtualIdentity("VCOM3"));
  EXPECT_EQ(IdentifyDevice(std::string(kDevicePrefix) + "VCOM1"), VirtualIdentity("VCOM1"));
  ASSERT_TRUE(virt::Unplug("VCOM7"));
  ASSERT_TRUE(virt::PlugBack("VCOM7", "VCOM3"));
  EXPECT_EQ(virt::PortNames(), (Names{"VCOM1", "VCOM2", "VCOM3", "VCOM4"}));
}

// Unplugs and plugs back `port` on a thread of its own until destroyed.
class UnplugCycler {
 public:
  explicit UnplugCycler(std::string port)
      : port_(std::move(port)), thread_([this] {
          while (!stop_) {
            virt::Unplug(port_);
            virt::PlugBack(port_);
          }
        }) {}
  ~UnplugCycler() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::string port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Nothing happening, nobody woken: the watch has no timer.
TEST(DeviceWatchIdle, WakesNobody) {
  DeviceWatch watch;
  ASSERT_TRUE(virt::CreatePair("IdleA", "IdleB"));
  std::thread waiter([&] { Readable(watch.Fd(), -1); });
  const testing::Activity idle = testing::MeasureIdle(waiter, 300);
  EXPECT_LE(idle.switches, 5);
  EXPECT_LT(idle.cpu, testing::kBlockedCpuSeconds);
  ASSERT_TRUE(virt::Unplug("IdleA"));  // wakes the waiter
  waiter.join();
}

// Watches come and go while another thread unplugs and plugs back.
TEST(DeviceWatchLifetime, DestroyedWhileSignalled) {
  ASSERT_TRUE(virt::CreatePair("LifeA", "LifeB"));
  {
    UnplugCycler cycler("LifeA");
    for (int i = 0; i < 200; ++i) {
      DeviceWatch watch;
      if (i % 2) watch.TakeNotices();
    }
  }
}

// Opens racing unplugs: each either gets the device that is there or finds
// none, and a handle whose device went meanwhile reports the loss.
TEST(UnplugRace, OpensFindTheDeviceOrNone) {
  ASSERT_TRUE(virt::CreatePair("RaceA", "RaceB"));
  {
    UnplugCycler cycler("RaceA");
    for (int i = 0; i < 300; ++i) {
      const HANDLE h = CreateFile(std::string(kDevicePrefix) + "RaceA");
      if (h == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        continue;
      }
      DWORD errors = 0;
      EXPECT_TRUE(ClearCommError(h, &errors, nullptr));
      EXPECT_EQ(errors & ~CE_IOE, 0u);
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  const HANDLE h = CreateFile(std::string(kDevicePrefix) + "RaceA");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "left plugged in";
  CloseHandle(h);
}

}  // namespace
}  // namespace comm
