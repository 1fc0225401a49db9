// The event thread and event delivery under each SyncMethod, driven by the
// recording device, whose event wait completes with exactly the mask a test
// raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "narrate.h"
#include "recording_device.h"
#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial {
namespace {

using Lines = std::vector<std::string>;
using testing::EventLog;
using testing::RecordingDevice;

constexpr comm::DWORD kAllTenMask = 0x05FF;

class DispatchTest : public ::testing::TestWithParam<TSyncMethod> {
 protected:
  void SetUp() override {
    port.SetDevice(device);
    port.SetSyncMethod(GetParam());
    testing::NarrateHandlers(port, log);
    testing::NarrateLink(link, log);
    port.AttachLink(&link);
  }
  void TearDown() override { toolkit::MainUiQueue().SetWakeHook(nullptr); }
  void Open() {
    port.OpenPort();
    log.Clear();
  }
  bool OnTheUiThread() const {
    for (std::thread::id id : log.Threads())
      if (id != std::this_thread::get_id()) return false;
    return true;
  }

  RecordingDevice device;
  EventLog log;
  TComLink link;
  TComPort port{nullptr};
};

TEST_P(DispatchTest, AllTenEventsOfOneWaitArriveInTheTabledOrderWhereTheSyncMethodSays) {
  Open();
  std::atomic<int> handedOver{0};
  toolkit::MainUiQueue().SetWakeHook([&] {
    ++handedOver;
    toolkit::MainUiQueue().Wake();
  });
  device.lineErrors = comm::CE_FRAME;
  device.input = "ab";
  device.modemStatus = comm::MS_CTS_ON;
  device.RaiseEvents(kAllTenMask);
  ASSERT_TRUE(log.WaitFor("OnRx80Full"));
  EXPECT_EQ(log.Lines(), (Lines{"OnError 1",  "link Rx on",    "OnRxChar 2",      "link Tx off",
                                "link TxEmpty", "OnTxEmpty",   "OnBreak",         "link Ring",
                                "OnRing",     "link CTS on",   "OnCTSChange on",  "link DSR off",
                                "OnDSRChange off", "link RxFlag", "OnRxFlag",     "link RLSD off",
                                "OnRLSDChange off", "OnRx80Full"}));
  // The set taken from the notice on the UI thread, posting nothing; one
  // posted call per event; or none. A post is announced after it is
  // queued, so the count may trail the log.
  const int expectedHandOvers[] = {0, 10, 0};
  EXPECT_TRUE(testing::ServeUntil([&] { return handedOver >= expectedHandOvers[GetParam()]; }));
  EXPECT_EQ(handedOver.load(), expectedHandOvers[GetParam()]);
  EXPECT_EQ(OnTheUiThread(), GetParam() != smNone);
}

TEST_P(DispatchTest, NothingIsReportedForAnEmptyErrorSetOrNothingWaiting) {
  Open();
  device.RaiseEvents(comm::EV_ERR | comm::EV_RXCHAR);
  device.RaiseEvents(comm::EV_BREAK);
  ASSERT_TRUE(log.WaitFor("OnBreak"));
  EXPECT_EQ(log.Lines(), Lines{"OnBreak"});
}

TEST_P(DispatchTest, LinksThatTakeDataGetOneReadOfWhatActuallyArrived) {
  TComLink taker1, taker2;
  taker1.RxBufNotify = [&](toolkit::TComponent*, const char* b, std::int32_t n) {
    log.Add("taker1 " + std::string(b, static_cast<std::size_t>(n)));
  };
  taker2.RxBufNotify = [&](toolkit::TComponent*, const char* b, std::int32_t n) {
    log.Add("taker2 " + std::string(b, static_cast<std::size_t>(n)));
  };
  port.AttachLink(&taker1);
  port.AttachLink(&taker2);
  Open();
  // Seven counted as waiting, five readable: everyone gets the five read.
  device.input = "hello";
  device.extraInQueue = 2;
  device.RaiseEvents(comm::EV_RXCHAR);
  ASSERT_TRUE(log.WaitFor("taker2 hello"));
  EXPECT_EQ(log.Lines(), (Lines{"link Rx on", "OnRxBuf hello 5", "taker1 hello", "taker2 hello"}));
  const Lines calls = device.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReadFile"), 1);
  port.ClosePort();
  port.DetachLink(&taker1);
  port.DetachLink(&taker2);
}

TEST_P(DispatchTest, AHandlerExceptionIsShownAndStopsWhatItsSyncMethodSays) {
  testing::ShownExceptions shown(log);
  port.OnBreak = [](toolkit::TComponent*) { throw std::runtime_error("boom"); };
  Open();
  device.RaiseEvents(comm::EV_BREAK | comm::EV_RING);
  ASSERT_TRUE(log.WaitFor("shown boom"));
  if (GetParam() == smWindowSync) {
    // One event per message: the ring still arrives, and so does what follows.
    ASSERT_TRUE(log.WaitFor("OnRing"));
    device.RaiseEvents(comm::EV_RXFLAG);
    ASSERT_TRUE(log.WaitFor("OnRxFlag"));
  } else {
    // The rest of the delivery is undone and the event thread has ended; the
    // port stays open and closes cleanly.
    EXPECT_FALSE(log.Contains("OnRing"));
    device.RaiseEvents(comm::EV_RXFLAG);
    EXPECT_TRUE(port.Connected());
    port.ClosePort();
    EXPECT_FALSE(log.Contains("OnRxFlag"));
  }
  const Lines lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "shown boom"), 1);
}

// Only where deliveries wait for the UI thread.
class UiDeliveryTest : public DispatchTest {};

TEST_P(UiDeliveryTest, ClosingWhileEventsWaitForTheUiThreadDeliversThemFirst) {
  Open();
  // The UI thread watches the device from its queue's first turn after the open.
  toolkit::MainUiQueue().ServePending();
  bool connectedInHandler = false;
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t n) {
    connectedInHandler = port.Connected();
    log.Add("OnRxChar " + std::to_string(n));
  };
  device.input = "x";
  device.RaiseEvents(comm::EV_RXCHAR);  // recorded: the notice is readable

  port.ClosePort();
  EXPECT_FALSE(port.Connected());
  const Lines lines = log.Lines();
  const auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  ASSERT_LT(at("OnRxChar 1"), static_cast<long>(lines.size()));
  EXPECT_LT(at("OnBeforeClose"), at("OnRxChar 1"));
  EXPECT_LT(at("OnRxChar 1"), at("OnAfterClose"));
  EXPECT_TRUE(connectedInHandler);
}

TEST_P(DispatchTest, TheMaskIsTakenAtOpeningAndTheEndClearsItAndPurgesBothQueues) {
  port.SetEvents({evRxChar, evCTS});
  Open();
  port.SetEvents(kAllComEvents);
  device.ClearCalls();
  port.ClosePort();
  EXPECT_EQ(device.masks, (std::vector<comm::DWORD>{comm::EV_RXCHAR | comm::EV_CTS, 0}));
  EXPECT_EQ(device.purges, (std::vector<comm::DWORD>{comm::PURGE_TXABORT | comm::PURGE_RXABORT,
                                                     comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR}));
  Lines calls = device.Calls();
  std::erase_if(calls, [](const std::string& c) { return c != "SetCommMask" && c != "PurgeComm" && c != "CloseHandle"; });
  EXPECT_EQ(calls, (Lines{"PurgeComm", "SetCommMask", "PurgeComm", "CloseHandle"}));
  port.OpenPort();
  EXPECT_EQ(device.masks.back(), kAllTenMask);
}

TEST_P(DispatchTest, WithoutEventsNoThreadRunsYetOpenAndCloseAreAnnounced) {
  port.SetEvents({});
  port.OpenPort();
  port.ClosePort();
  for (const std::string& call : device.Calls()) {
    EXPECT_NE(call, "SetCommMask");
    EXPECT_NE(call, "WaitCommEvent");
  }
  EXPECT_EQ(log.Lines(),
            (Lines{"OnBeforeOpen", "link Conn on", "OnAfterOpen", "link CTS off", "OnCTSChange off",
                   "link DSR off", "OnDSRChange off", "link RLSD off", "OnRLSDChange off", "link CTS off",
                   "link DSR off", "link RLSD off", "OnCTSChange off", "OnDSRChange off",
                   "OnRLSDChange off", "OnBeforeClose", "link Conn off", "OnAfterClose"}));
}

// Handlers on the UI thread run only at its queue's turns, and so does the
// start of its watch: a probe of the port starts no thread and opens no
// notice, yet ends as a watched port does.
TEST_P(UiDeliveryTest, APortOpenedAndClosedBeforeTheUiQueueIsServedStartsNoThread) {
  Open();
  port.ClosePort();
  for (const std::string& call : device.Calls()) {
    EXPECT_NE(call, "WaitCommEvent");
    EXPECT_NE(call, "OpenCommEventNotice");
  }
  EXPECT_EQ(device.masks, (std::vector<comm::DWORD>{kAllTenMask, 0}));
  EXPECT_EQ(device.purges.back(), comm::PURGE_TXCLEAR | comm::PURGE_RXCLEAR);
  toolkit::MainUiQueue().ServePending();  // the start, finding nothing to start

  Open();
  log.Clear();
  toolkit::MainUiQueue().ServePending();
  device.input = "x";
  device.RaiseEvents(comm::EV_RXCHAR);
  const auto delivered = [&] {
    const Lines lines = log.Lines();
    return std::find(lines.begin(), lines.end(), "OnRxChar 1") != lines.end();
  };
  EXPECT_TRUE(testing::ServeUntil(delivered));
}

std::string SyncMethodName(const ::testing::TestParamInfo<TSyncMethod>& method) {
  const char* const names[] = {"ThreadSync", "WindowSync", "None"};
  return names[method.param];
}

INSTANTIATE_TEST_SUITE_P(EverySyncMethod, DispatchTest, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         SyncMethodName);
INSTANTIATE_TEST_SUITE_P(UiSyncMethods, UiDeliveryTest, ::testing::Values(smThreadSync, smWindowSync),
                         SyncMethodName);

// A handler that writes makes the transmit-empty event ready at once: it
// goes out in the same delivery, before the UI thread returns to its own work.
TEST(ThreadSyncTest, EventsReadyAfterAHandlerFollowInTheSameDelivery) {
  RecordingDevice device;
  EventLog log;
  TComPort port(nullptr);
  port.SetDevice(device);
  testing::NarrateHandlers(port, log);
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t) {
    log.Add("OnRxChar");
    device.RaiseEvents(comm::EV_TXEMPTY);
  };
  port.OpenPort();
  log.Clear();
  std::atomic<int> handedOver{0};
  toolkit::MainUiQueue().SetWakeHook([&] {
    ++handedOver;
    toolkit::MainUiQueue().Wake();
  });
  device.input = "x";
  device.RaiseEvents(comm::EV_RXCHAR);
  ASSERT_TRUE(log.WaitFor("OnTxEmpty"));
  EXPECT_EQ(log.Lines(), (Lines{"OnRxChar", "OnTxEmpty"}));
  // One take from the notice, nothing posted: the second set was taken by the same delivery.
  EXPECT_EQ(std::ranges::count(device.Calls(), std::string("TakeCommNotice")), 1);
  EXPECT_EQ(handedOver.load(), 0);
  toolkit::MainUiQueue().SetWakeHook(nullptr);
}

// A device that refuses to tell of its events (the event thread's wait under
// smNone; the notice, at the start of the watch or at a take after a
// delivery), is not asked again and again: the port reports nothing more.
struct Refusal {
  TSyncMethod method;
  bool afterADelivery;
  const char* call;
};

class RefusedWaitTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedWaitTest, IsNotRetried) {
  const auto [method, afterADelivery, call] = GetParam();
  RecordingDevice device;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetSyncMethod(method);
  port.OnRxChar = [&](toolkit::TComponent*, std::int32_t) {
    device.Refuse(call, comm::ERROR_INVALID_PARAMETER);
    device.RaiseEvents(comm::EV_RXCHAR);  // asks for the refused call again
  };
  if (afterADelivery) {
    device.input = "x";
    device.RaiseEvents(comm::EV_RXCHAR);
  } else {
    device.Refuse(call, comm::ERROR_INVALID_PARAMETER);
  }
  port.OpenPort();
  const long expected = afterADelivery ? 2 : 1;
  auto waits = [&] { return std::ranges::count(device.Calls(), std::string(call)); };
  // Nothing wakes the UI thread here: look every millisecond, then give a
  // spinning thread time enough to ask many times.
  for (int i = 0; i < 10000 && waits() < expected; ++i)
    toolkit::MainUiQueue().ServeUntil([] { return false; },
                                      std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
  toolkit::MainUiQueue().ServeUntil([] { return false; },
                                    std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
  EXPECT_EQ(waits(), expected);
  port.ClosePort();
  EXPECT_FALSE(port.Connected());
}

const Refusal kRefusals[] = {
    {smNone, false, "WaitCommEvent"},
    {smNone, true, "WaitCommEvent"},
    {smThreadSync, false, "OpenCommEventNotice"},
    {smThreadSync, true, "TakeCommNotice"},
    {smWindowSync, true, "TakeCommNotice"},
};

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& refusal) {
  const char* const methods[] = {"ThreadSync", "WindowSync", "None"};
  return std::string(methods[refusal.param.method]) + (refusal.param.afterADelivery ? "AfterADelivery" : "AtOpening");
}

INSTANTIATE_TEST_SUITE_P(AtOpeningOrAfterADelivery, RefusedWaitTest, ::testing::ValuesIn(kRefusals), RefusalName);

TEST(EventWindowTest, OtherMessagesAndUnknownEventsDoNothing) {
  RecordingDevice device;
  EventLog log;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetEvents({});
  testing::NarrateHandlers(port, log);
  port.OpenPort();
  log.Clear();
  device.ClearCalls();
  TComEventMessage other{kComEventMessageId + 1, comm::EV_BREAK, 0, 7};
  port.EventWindowProc(other);
  EXPECT_EQ(other.Result, 0);
  TComEventMessage unknown{kComEventMessageId, comm::EV_PERR, 0, 0};
  port.EventWindowProc(unknown);
  EXPECT_TRUE(log.Lines().empty());
  TComEventMessage ring{kComEventMessageId, comm::EV_RING, 0, 0};
  port.EventWindowProc(ring);
  EXPECT_EQ(log.Lines(), Lines{"OnRing"});
  port.ClosePort();
  port.EventWindowProc(ring);  // closed: not handled
  EXPECT_EQ(log.Lines().back(), "OnAfterClose");
}

TEST(EventMaskTest, TheTwoConversionsAreInversesOverTheTenEvents) {
  EXPECT_EQ(EventsToCommMask(kAllComEvents), kAllTenMask);
  EXPECT_EQ(CommMaskToEvents(0xFFFF), kAllComEvents);
  for (int e = evRxChar; e <= evRx80Full; ++e) {
    const TComEvents one{static_cast<TComEvent>(e)};
    const comm::DWORD mask = EventsToCommMask(one);
    EXPECT_EQ(std::popcount(mask), 1);
    EXPECT_EQ(CommMaskToEvents(mask), one);
  }
  EXPECT_EQ(EventsToCommMask({evTxEmpty, evRing}), comm::EV_TXEMPTY | comm::EV_RING);
  EXPECT_TRUE(CommMaskToEvents(comm::EV_PERR | 0x0800 | 0x1000).Empty());
}

}  // namespace
}  // namespace serial
