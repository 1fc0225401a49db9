// The event thread and the UI thread around a hand-over: the device keeps
// moving while a handler holds the UI thread, and a handler may close its own
// port. On virtual pairs, the far end driven through the device layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm.h"
#include "comm/virtual_ports.h"
#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial {
namespace {

using testing::EventLog;

constexpr auto kDeadline = std::chrono::seconds(10);

// Ends the test program if the code under test deadlocks on the thread that
// runs the test, rather than leaving it hanging.
class Watchdog {
 public:
  Watchdog() {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, 3 * kDeadline, [this] { return done_; })) {
        std::fprintf(stderr, "deadlock: the test did not end\n");
        std::_Exit(1);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

class HandOverTest : public ::testing::TestWithParam<TSyncMethod> {
 protected:
  void SetUp() override {
    static std::atomic<int> next{0};
    const int n = next++;
    const std::string nearName = "HOA" + std::to_string(n), farName = "HOB" + std::to_string(n);
    ASSERT_TRUE(comm::virt::CreatePair(nearName, farName));
    port.SetPort(nearName);
    port.SetSyncMethod(GetParam());
    far = comm::CreateFile(comm::kDevicePrefix + farName);
    ASSERT_NE(far, comm::INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    port.ClosePort();
    comm::CloseHandle(far);
  }
  void FarSend(const std::string& bytes) {
    comm::DWORD n = 0;
    ASSERT_TRUE(comm::WriteFile(far, bytes.data(), static_cast<comm::DWORD>(bytes.size()), &n, nullptr));
  }

  EventLog log;
  TComPort port{nullptr};
  comm::HANDLE far = comm::INVALID_HANDLE_VALUE;
};

// A handler starts a write larger than the line takes at once and holds the
// UI thread until the far end has it all: the event thread moves the device
// meanwhile. Two bytes delivered in one hand-over come first, as a stream.
TEST_P(HandOverTest, AWriteCompletesWhileAHandlerHoldsTheUiThread) {
  const std::string data(256 * 1024, 'w');
  std::promise<std::size_t> farGot;
  std::thread reader;
  auto startReader = [&] {
    reader = std::thread([&] {
      comm::COMMTIMEOUTS t{0, 0, 20, 0, 0};
      comm::SetCommTimeouts(far, &t);
      std::string got;
      const auto end = std::chrono::steady_clock::now() + kDeadline;
      std::string chunk(data.size(), '\0');
      while (got.size() < data.size() && std::chrono::steady_clock::now() < end) {
        comm::DWORD n = 0;
        if (!comm::ReadFile(far, chunk.data(), static_cast<comm::DWORD>(data.size() - got.size()), &n, nullptr)) break;
        got.append(chunk, 0, n);
      }
      farGot.set_value(got.size());
    });
  };
  TIoOperationPtr write = TCustomComPort::NewIoOperation();
  std::size_t gotWhileHeld = 0;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string text;
    port.ReadText(text, count);
    for (char c : text) {
      if (c == '1') FarSend("2");  // ready before this hand-over ends
      if (c == '3') {
        startReader();
        port.StartWriteBuffer(data.data(), static_cast<std::int32_t>(data.size()), write.get());
        auto got = farGot.get_future();
        if (got.wait_for(kDeadline) == std::future_status::ready) gotWhileHeld = got.get();
        port.AwaitCompletion(write.get());
      }
      log.Add(std::string("read ") + c);
    }
  };
  port.OpenPort();
  FarSend("1");
  ASSERT_TRUE(log.WaitFor("read 2"));
  FarSend("3");
  ASSERT_TRUE(log.WaitFor("read 3"));
  reader.join();
  EXPECT_EQ(gotWhileHeld, data.size()) << "the write stood still while the handler held the UI thread";
}

// A stream whose every handler makes the next set ready: the UI thread's own
// calls get their turn after eight sets, and the stream goes on after them,
// every byte once and in order, all on the UI thread.
TEST_P(HandOverTest, TheUiThreadGetsATurnInALongStreamOfSets) {
  if (GetParam() != smThreadSync) GTEST_SKIP() << "one message per event: no sets to deliver in turns";
  const std::thread::id uiThread = std::this_thread::get_id();
  bool posted = false;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string text;
    port.ReadText(text, count);
    for (char c : text) {
      log.Add(std::string(1, c));
      if (!posted) {
        posted = true;
        toolkit::MainUiQueue().Post([&] { log.Add("ui call"); });
      }
      if (c < 'l') FarSend(std::string(1, static_cast<char>(c + 1)));
    }
  };
  port.OpenPort();
  FarSend("a");
  ASSERT_TRUE(log.WaitFor("l"));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "ui call", "i", "j", "k",
                                                   "l"}));
  for (std::thread::id thread : log.Threads()) EXPECT_EQ(thread, uiThread);
}

INSTANTIATE_TEST_SUITE_P(UiThreadDelivery, HandOverTest, ::testing::Values(smThreadSync, smWindowSync),
                         [](const auto& method) { return method.param == smThreadSync ? "ThreadSync" : "WindowSync"; });

// A handler closing its own port, from inside the hand-over that delivers to
// it: the event thread ends without waiting for that delivery, the rest of
// the set is not delivered, and the port can be opened again.
TEST(HandOverClose, AHandlerMayCloseItsOwnPort) {
  Watchdog watchdog;
  const std::string nearName = "HOCA", farName = "HOCB";
  ASSERT_TRUE(comm::virt::CreatePair(nearName, farName));
  comm::HANDLE far = comm::CreateFile(comm::kDevicePrefix + farName);
  ASSERT_NE(far, comm::INVALID_HANDLE_VALUE);
  EventLog log;
  TComPort port{nullptr};
  port.SetPort(nearName);
  port.SetSyncMethod(smThreadSync);
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t) {
    log.Add("OnRxChar");
    port.ClosePort();
    log.Add(port.Connected() ? "still open" : "closed");
  };
  port.OnAfterClose = [&](toolkit::TComponent*) { log.Add("OnAfterClose"); };
  port.OpenPort();
  comm::DWORD n = 0;
  ASSERT_TRUE(comm::WriteFile(far, "a", 1, &n, nullptr));
  ASSERT_TRUE(log.WaitFor("closed"));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"OnRxChar", "OnAfterClose", "closed"}));
  EXPECT_FALSE(port.Connected());
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t) { log.Add("again"); };
  port.OpenPort();
  ASSERT_TRUE(comm::WriteFile(far, "b", 1, &n, nullptr));
  EXPECT_TRUE(log.WaitFor("again"));
  port.ClosePort();
  comm::CloseHandle(far);
}

}  // namespace
}  // namespace serial
