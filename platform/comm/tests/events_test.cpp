// Events, handles and waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "comm/comm.h"
#include "comm/device_api.h"

namespace comm {
namespace {

struct EventCase {
  const char* name;
  bool manualReset;
  bool initialState;
  DWORD firstWait;
  // Tells whether the first wait consumed the state: after a set auto-reset event it times out,
  // after a set manual-reset one it succeeds again.
  DWORD secondWait;
};

class EventStateTest : public testing::TestWithParam<EventCase> {};

TEST_P(EventStateTest, ZeroWaitsSeeAndConsumeTheState) {
  const EventCase& c = GetParam();
  HANDLE e = CreateEvent(c.manualReset, c.initialState);
  EXPECT_EQ(WaitForSingleObject(e, 0), c.firstWait);
  EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // Only the manual-reset event is still set here; the wait just above already cleared the
  // auto-reset one.
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(e));
}

INSTANTIATE_TEST_SUITE_P(Events, EventStateTest,
                         testing::Values(EventCase{"ManualSet", true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
                                         EventCase{"ManualClear", true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                         EventCase{"AutoSet", false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                         EventCase{"AutoClear", false, false, WAIT_TIMEOUT, WAIT_TIMEOUT}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Handles, UnknownAndClosedHandlesFailAsInvalid) {
  HANDLE e = CreateEvent(true, false);
  ASSERT_TRUE(CloseHandle(e));
  for (HANDLE bad : {e, HANDLE{0}, INVALID_HANDLE_VALUE, HANDLE{12345}}) {
    // Cleared on each round so that an error code left by an earlier call cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(bad));
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SystemDeviceApi().CloseHandle(bad));
  }
  // A handle of another kind is no handle of this one.
  HANDLE event = CreateEvent(true, false);
  DWORD mask = 0;
  SetLastError(0);
  EXPECT_FALSE(GetCommMask(event, &mask));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(event));
  HANDLE fresh = CreateEvent(true, false);
  EXPECT_NE(fresh, e) << "a closed handle's number is never handed out again";
  // fresh is a valid handle, so the refusal can only be about the count of zero.
  EXPECT_EQ(WaitForMultipleObjects(0, &fresh, false, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(fresh);
}

TEST(Waits, MultipleObjectsReportTheLowestSignalledIndexOrAll) {
  // ev[0] is manual-reset, the other two auto-reset, so a satisfied wait consumes only ev[1] and
  // ev[2].
  HANDLE ev[3] = {CreateEvent(true, false), CreateEvent(false, false), CreateEvent(false, false)};
  EXPECT_EQ(WaitForMultipleObjects(3, ev, false, 0), WAIT_TIMEOUT);
  // Set in reverse order to show that the index decides, not the time of setting. The first wait
  // consumes ev[1] alone, which leaves ev[2] for the second.
  SetEvent(ev[2]);
  SetEvent(ev[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, false, 0), WAIT_OBJECT_0 + 2);

  SetEvent(ev[1]);
  SetEvent(ev[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, true, 0), WAIT_TIMEOUT) << "ev[0] is not set";
  EXPECT_EQ(WaitForSingleObject(ev[1], 0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";
  // The single wait just above consumed ev[1], so it is set again; ev[2] is still set from before.
  SetEvent(ev[1]);
  SetEvent(ev[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, true, 0), WAIT_OBJECT_0);
  // Starts at ev + 1 because ev[0] is manual-reset, stays set and would satisfy the wait.
  EXPECT_EQ(WaitForMultipleObjects(2, ev + 1, false, 0), WAIT_TIMEOUT) << "wait-all consumed both auto events";
  for (HANDLE h : ev) CloseHandle(h);
}

TEST(Waits, SetFromOtherThreadsWakesInfiniteWaiters) {
  HANDLE manual = CreateEvent(true, false);
  HANDLE autoReset = CreateEvent(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(manual, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(autoReset, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  // Polls for up to 10 seconds and returns the count reached, so a missing wake-up shows as a
  // failed comparison.
  auto waitForWoken = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (woken.load() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return woken.load();
  };
  // A waiter that has not begun to wait yet gets through as well, since the manual-reset event
  // stays set.
  std::thread([&] { SetEvent(manual); }).join();
  EXPECT_EQ(waitForWoken(3), 3) << "one Set releases every waiter of a manual-reset event";
  // Each Set of an auto-reset event releases one waiter.
  SetEvent(autoReset);
  EXPECT_EQ(waitForWoken(4), 4);
  // Set again only after the fourth wake-up was seen: two Sets before a waiter consumed the first
  // would count as one, and the last waiter would never return from its infinite wait.
  SetEvent(autoReset);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 5);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(autoReset);
}

}  // namespace
}  // namespace comm
