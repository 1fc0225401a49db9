// Data both ways, read and write time-outs, purge and close with requests pending.
#include <gtest/gtest.h>

#include <thread>

#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::Op;
using testing_support::VirtualPairTest;

TEST_F(VirtualPairTest, BytesCrossBothWaysAndReadyRequestsCompleteAtOnce) {
  // An interval of MAXDWORD with both totals zero makes a read end at once with what is queued, so
  // asking for 8 bytes below returns the 5 that are there instead of waiting for 3 more.
  SetTimeouts(b, MAXDWORD, 0, 0);
  Op write, read;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(a, "hello", 5, &n, &write.ov)) << "fits at once";
  EXPECT_EQ(n, 5u);
  EXPECT_TRUE(write.Done());
  EXPECT_TRUE(GetOverlappedResult(a, &write.ov, &n, false));
  EXPECT_EQ(n, 5u);

  EXPECT_EQ(InQueue(b), 5u);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(b, buf, 8, &n, &read.ov)) << "returns what is queued";
  EXPECT_EQ(std::string(buf, n), "hello");
  EXPECT_TRUE(read.Done());

  // The length is given explicitly because the literal holds a NUL, at which the plain C string
  // constructor would stop after one byte.
  EXPECT_EQ(Send(b, std::string("\xff\x00\x11", 3)), 3u);
  EXPECT_EQ(Receive(a, 3), std::string("\xff\x00\x11", 3)) << "binary bytes pass unchanged";
}

TEST_F(VirtualPairTest, NothingIsLostWhenTheReceiverFallsBehind) {
  ASSERT_TRUE(SetupComm(b, 64, 64));
  std::string data;
  // Seven times i repeats as a byte every 256 positions, so a lost block of that size would go
  // unseen. Adding i / 256 shifts each block by one: index 0 gives 0, index 256 gives 1792 + 1 =
  // 1793, which is 1 as a byte.
  for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>(i * 7 + i / 256));
  // Sends from a second thread so that this one can drain b meanwhile. Both threads only read
  // `data`, and `got` belongs to this thread alone.
  std::thread writer([&] { EXPECT_EQ(Send(a, data), data.size()); });
  std::string got;
  while (got.size() < data.size()) got += Receive(b, static_cast<DWORD>(std::min<size_t>(data.size() - got.size(), 1000)));
  writer.join();
  EXPECT_EQ(got, data);
}

// Read time-outs. Each case queues `before` bytes, starts a read of 4 and,
// if it is pending, sends `after` bytes; the read must end with `expect`.
enum class Ends { kAtOnce, kPending, kTimed };  // kTimed: either, on a busy machine

struct ReadCase {
  const char* name;
  // In COMMTIMEOUTS order: read interval, read multiplier, read constant, write multiplier, write
  // constant. {0, 5, 0, 0, 0} therefore allows a read of 4 bytes 4 * 5 = 20 ms in total.
  COMMTIMEOUTS timeouts;
  std::string before;
  Ends ends;
  std::string after;
  std::string expect;
};

class ReadTimeoutTest : public VirtualPairTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTimeoutTest, EndsAsTheRulesSay) {
  const ReadCase& c = GetParam();
  ASSERT_TRUE(SetCommTimeouts(b, &c.timeouts));
  if (!c.before.empty()) Send(a, c.before);
  char buf[4] = {};
  Op op;
  DWORD n = 99;
  const BOOL atOnce = ReadFile(b, buf, 4, &n, &op.ov);
  // A short time-out can run out inside ReadFile itself, so for kTimed cases only the final bytes
  // are checked, not how the call returned.
  if (c.ends != Ends::kTimed) {
    EXPECT_EQ(atOnce, c.ends == Ends::kAtOnce);
  }
  if (!atOnce) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    if (c.ends == Ends::kPending) {
      // Asked without waiting, a pending request must report that it is incomplete, which sets it
      // apart from one that failed or already ended.
      EXPECT_FALSE(GetOverlappedResult(b, &op.ov, &n, false));
      EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    }
    if (!c.after.empty()) Send(a, c.after);
    EXPECT_TRUE(op.Finish(b, n)) << "a read that times out still succeeds";
  }
  EXPECT_EQ(std::string(buf, n), c.expect);
}

// MAXDWORD as both interval and multiplier waits up to the constant for a first byte, then returns
// what is there: FirstByteWaitArrives ends with 2 of 4 bytes long before its 60000 ms. A plain
// interval runs only once a byte has come, which is why IntervalEndsAfterBytes queues some first.
// With all zeros only a full count ends the read: "ab" and then "cdef" give "abcd".
INSTANTIATE_TEST_SUITE_P(
    Timeouts, ReadTimeoutTest,
    ::testing::Values(
        ReadCase{"IntervalAllOnesEmpty", {MAXDWORD, 0, 0, 0, 0}, "", Ends::kAtOnce, "", ""},
        ReadCase{"IntervalAllOnesSome", {MAXDWORD, 0, 0, 0, 0}, "ab", Ends::kAtOnce, "", "ab"},
        ReadCase{"FirstByteWaitDataThere", {MAXDWORD, MAXDWORD, 60000, 0, 0}, "a", Ends::kAtOnce, "", "a"},
        ReadCase{"FirstByteWaitArrives", {MAXDWORD, MAXDWORD, 60000, 0, 0}, "", Ends::kPending, "xy", "xy"},
        ReadCase{"FirstByteWaitExpires", {MAXDWORD, MAXDWORD, 20, 0, 0}, "", Ends::kTimed, "", ""},
        ReadCase{"TotalExpiresWithPart", {0, 0, 30, 0, 0}, "ab", Ends::kTimed, "", "ab"},
        ReadCase{"TotalFromMultiplier", {0, 5, 0, 0, 0}, "", Ends::kTimed, "", ""},
        ReadCase{"IntervalEndsAfterBytes", {20, 0, 0, 0, 0}, "abc", Ends::kTimed, "", "abc"},
        ReadCase{"NoTimeoutsWaitForAll", {0, 0, 0, 0, 0}, "ab", Ends::kPending, "cdef", "abcd"},
        ReadCase{"EnoughQueuedNoWait", {0, 0, 0, 0, 0}, "abcdef", Ends::kAtOnce, "", "abcd"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(VirtualPairTest, WriteTimeoutEndsAHeldWriteWithTheCountThatWentOut) {
  // Nobody drains b, so its in-flight side fills and the rest waits in a.
  const std::string big(10000, 'z');
  SetTimeouts(a, 0, 0, 0, 0, 30);
  Op op;
  DWORD n = 0;
  // A busy machine may let the time-out pass inside the call itself.
  if (!WriteFile(a, big.data(), static_cast<DWORD>(big.size()), &n, &op.ov)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_TRUE(op.Finish(a, n)) << "a timed-out write succeeds";
  }
  // Strictly between nothing and everything: some bytes crossed before b filled up, and the
  // time-out cut off the rest.
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, big.size());
  EXPECT_EQ(InQueue(b), n) << "exactly what the count says went out";

  // Held transmitter: nothing leaves, the time-out reports 0.
  ASSERT_TRUE(PurgeComm(b, PURGE_RXCLEAR));
  // b has just been emptied, so only the hold can stop these three bytes, and the count of 0 below
  // is its doing.
  ASSERT_TRUE(virt::HoldTransmitter(nameA, true));
  Op held;
  if (!WriteFile(a, "abc", 3, &n, &held.ov)) {
    EXPECT_TRUE(held.Finish(a, n));
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(InQueue(b), 0u);
}

TEST_F(VirtualPairTest, HeldTransmitterKeepsOutputQueuedUntilReleased) {
  ASSERT_TRUE(virt::HoldTransmitter(nameA, true));
  Op op;
  DWORD n = 0;
  ASSERT_FALSE(WriteFile(a, "abcd", 4, &n, &op.ov));
  COMSTAT st;
  // While held, the bytes are counted on the sending side and have not reached the other one.
  ASSERT_TRUE(ClearCommError(a, nullptr, &st));
  EXPECT_EQ(st.cbOutQue, 4u);
  EXPECT_EQ(InQueue(b), 0u);
  // The release is noticed by whoever waits on the write.
  std::thread release([&] { virt::HoldTransmitter(nameA, false); });
  EXPECT_TRUE(op.Finish(a, n));
  release.join();
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Receive(b, 4), "abcd");
}

TEST_F(VirtualPairTest, PurgeAbortsPendingRequestsAndClearsQueues) {
  // Without time-outs the read waits for all 4 bytes without limit, so nothing but the purge can
  // end it. The hold below does the same for the write.
  SetTimeouts(b, 0, 0, 0);
  ASSERT_TRUE(virt::HoldTransmitter(nameB, true));
  Op read, write;
  char buf[4];
  DWORD n = 0;
  ASSERT_FALSE(ReadFile(b, buf, 4, &n, &read.ov));
  ASSERT_FALSE(WriteFile(b, "xyz", 3, &n, &write.ov));
  ASSERT_TRUE(PurgeComm(b, PURGE_TXABORT | PURGE_RXABORT));
  for (Op* op : {&read, &write}) {
    EXPECT_TRUE(op->Done());
    // An aborted request fails, unlike a timed-out one, which succeeds with a short count.
    EXPECT_FALSE(GetOverlappedResult(b, &op->ov, &n, false));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  }
  Send(a, "1234567");
  // Also shows that the aborted read of 4 takes nothing any more: it would have left 3.
  ASSERT_EQ(InQueue(b), 7u);
  ASSERT_TRUE(PurgeComm(b, PURGE_RXCLEAR));
  EXPECT_EQ(InQueue(b), 0u);
}

TEST_F(VirtualPairTest, ClosingCompletesPendingRequestsWhoseCallersWaitForever) {
  SetTimeouts(a, 0, 0, 0, 0, 0);
  ASSERT_TRUE(SetCommMask(a, testing_support::kAllEvents));
  ASSERT_TRUE(virt::HoldTransmitter(nameA, true));
  Op read, write, wait;
  char buf[4];
  DWORD n = 0, mask = 0;
  ASSERT_FALSE(ReadFile(a, buf, 4, &n, &read.ov));
  ASSERT_FALSE(WriteFile(a, "xyz", 3, &n, &write.ov));
  ASSERT_FALSE(WaitCommEvent(a, &mask, &wait.ov));
  std::vector<std::thread> waiters;
  // Sized before the threads start, so each can store into its own element without a lock. The
  // results are read only after the joins.
  std::vector<DWORD> results(3, WAIT_FAILED);
  Op* ops[] = {&read, &write, &wait};
  // Infinite waits on the completion events: these threads pump the device.
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&, i] { results[i] = WaitForSingleObject(ops[i]->ov.hEvent, INFINITE); });
  // Keeps the old value to show at the end that it no longer names an open device.
  const HANDLE closed = a;
  ASSERT_TRUE(CloseHandle(a));
  a = INVALID_HANDLE_VALUE;
  for (auto& t : waiters) t.join();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i], WAIT_OBJECT_0);
    // Read from the record itself, since the handle that GetOverlappedResult would need is closed.
    EXPECT_EQ(ops[i]->ov.Internal, ERROR_OPERATION_ABORTED) << i;
  }
  EXPECT_FALSE(ReadFile(closed, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace comm
