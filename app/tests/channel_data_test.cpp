// Sending, receiving, counters and interval sending of the channels, on the
// virtual pair VCOM1-VCOM2 (channel 1 and channel 2) with VCOM3 on channel 3.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "app/tests/channel_rig.h"
#include "comm/device_api.h"
#include "serial/com_error.h"
#include "toolkit/tests/captured_exceptions.h"

namespace app {
namespace {

using testing::ChannelRig;
using testing::ServeUntil;

class ChannelDataTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here returns from this helper only; the calling test goes on.
  void OpenPair() {
    one.open.Click();
    two.open.Click();
    ASSERT_TRUE(one.port.Connected());
    ASSERT_TRUE(two.port.Connected());
  }
  // Waits until channel 2 has counted `bytes` received bytes.
  bool TwoReceived(std::int32_t bytes) {
    // At least, not exactly: several bytes may be counted in one step. Tests that need the exact
    // total compare it afterwards.
    return ServeUntil([&] { return two.channel.RxCount >= bytes; });
  }

  testing::Window window{{"VCOM1", "VCOM2", "VCOM3"}};
  ChannelRig& one = window[1];
  ChannelRig& two = window[2];
  ChannelRig& three = window[3];
};

TEST_F(ChannelDataTest, ThreeKeystrokesSendTheWholeBoxEachTime) {
  OpenPair();
  ASSERT_TRUE(one.TypeEach("abc"));
  // Each keystroke sends the whole box, so the bytes add up as 1 + 2 + 3 = 6.
  ASSERT_TRUE(TwoReceived(6));
  EXPECT_EQ(one.txCount.Text(), "6");
  EXPECT_EQ(one.channel.TxCount, 6);
  ASSERT_TRUE(one.Drained());
  EXPECT_EQ(two.channel.RxCount, 6);
  EXPECT_EQ(two.rxCount.Text(), "6");
  // Each change emptied the receive boxes; what came after the last one is
  // the tail of "a" "ab" "abc".
  const std::string tail = two.receive.Text();
  // Guards the subtraction below, which is unsigned and would wrap for a longer text. With "abc"
  // in the box, substr(3) of "aababc" gives "abc".
  ASSERT_LE(tail.size(), 6u);
  EXPECT_EQ(std::string("aababc").substr(6 - tail.size()), tail);
}

TEST_F(ChannelDataTest, AKeyIsRefusedUntilTheBoxHasBeenTransmitted) {
  OpenPair();
  ASSERT_TRUE(one.send.Type("a"));
  EXPECT_TRUE(one.send.ReadOnly());
  // The refused key neither changes the text nor sends anything, which is why the counter is still
  // 1 at the end.
  EXPECT_FALSE(one.send.Type("b"));
  ASSERT_TRUE(one.Drained());
  EXPECT_EQ(one.send.Text(), "a");
  EXPECT_EQ(one.channel.TxCount, 1);
}

// A change of the send box: the box before it (set while closed, so nothing
// was sent), where the caret stands, and what the user does.
struct SendCase {
  // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  std::string before;
  int caret;
  enum { kType, kBackspace } action;
  std::string typed;
  std::string after;
  int caretAfter;
  std::string sent;  // empty: nothing is written
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendBoxTest : public ChannelDataTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendBoxTest, TheBoxKeepsTenCharactersAndSendsThemOnce) {
  const SendCase& c = GetParam();
  one.send.SetText(c.before);
  OpenPair();
  one.send.SetCaretPosition(c.caret);
  // Leftover text makes the emptying visible. A change in one send box clears the receive boxes of
  // the other channels too, and channel 3 has no traffic that could fill its box again.
  two.receive.SetText("old");
  three.receive.SetText("old");

  ASSERT_TRUE(c.action == SendCase::kType ? one.send.Type(c.typed) : one.send.Backspace());
  EXPECT_EQ(one.send.Text(), c.after);
  EXPECT_EQ(one.send.CaretPosition(), c.caretAfter);
  EXPECT_EQ(three.receive.Text(), "");
  // The box is locked only when something was written. After an empty change no transmit-empty
  // would follow to unlock it.
  EXPECT_EQ(one.send.ReadOnly(), !c.sent.empty());
  const auto sent = static_cast<std::int32_t>(c.sent.size());
  EXPECT_EQ(one.channel.TxCount, sent);
  EXPECT_EQ(one.txCount.Text(), std::to_string(sent));
  // With nothing sent there is no arrival to wait for, so the emptied receive box is the final
  // state.
  if (c.sent.empty()) {
    EXPECT_EQ(two.receive.Text(), "");
    return;
  }
  ASSERT_TRUE(TwoReceived(sent));
  ASSERT_TRUE(one.Drained());
  EXPECT_EQ(two.receive.Text(), c.sent);
  EXPECT_EQ(two.channel.RxCount, sent);
}

const std::string kTen = "0123456789";
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25

// In these rows a result over ten characters loses its first character when the caret is at the
// end, and then whatever still exceeds ten. With the caret further left only the end is cut: "xyz"
// at 5 gives "01234xyz56789", kept as "01234xyz56" with the caret at 8.
INSTANTIATE_TEST_SUITE_P(
    Changes, SendBoxTest,
    ::testing::Values(
        SendCase{"EleventhAtTheEnd", kTen, 10, SendCase::kType, "A", "123456789A", 10, "123456789A"},
        SendCase{"EleventhInTheMiddle", kTen, 3, SendCase::kType, "A", "012A345678", 4, "012A345678"},
        // Characters 2 to 11 of the pasted result, not the last ten.
        SendCase{"PasteOfTwentyFive", "", 0, SendCase::kType, kAlphabet, "BCDEFGHIJK", 10, "BCDEFGHIJK"},
        SendCase{"PasteInTheMiddleOfAFullBox", kTen, 5, SendCase::kType, "xyz", "01234xyz56", 8, "01234xyz56"},
        SendCase{"DeletingTheLastCharacter", "x", 1, SendCase::kBackspace, "", "", 0, ""},
        SendCase{"DeletingOneOfMany", "abcd", 2, SendCase::kBackspace, "", "acd", 1, "acd"}),
    [](const ::testing::TestParamInfo<SendCase>& row) { return std::string(row.param.name); });

TEST_F(ChannelDataTest, ReceivedBytesBeyondTenAreCountedNotShown) {
  OpenPair();
  // Writes to the port directly, past the send box with its limit of ten, and without a change
  // that would empty the receive boxes.
  ASSERT_EQ(one.port.WriteText("ABCDEFGHIJKLMNOPQRSTUVWXY"), 25);
  ASSERT_TRUE(TwoReceived(25));
  EXPECT_EQ(two.receive.Text(), "ABCDEFGHIJ");
  EXPECT_EQ(two.channel.RxCount, 25);
  EXPECT_EQ(two.rxCount.Text(), "25");
  // Further bytes are counted only, until a change empties the box.
  ASSERT_EQ(one.port.WriteText("Z"), 1);
  ASSERT_TRUE(TwoReceived(26));
  EXPECT_EQ(two.receive.Text(), "ABCDEFGHIJ");
}

TEST_F(ChannelDataTest, AZeroByteIsACharacterLikeAnyOther) {
  OpenPair();
  // The explicit length is needed: built from the literal alone, the string would end at the zero
  // byte and hold just "a".
  const std::string bytes("a\0b\xff", 4);
  ASSERT_EQ(one.port.WriteText(bytes), 4);
  ASSERT_TRUE(TwoReceived(4));
  EXPECT_EQ(two.receive.Text(), bytes);
  EXPECT_EQ(two.rxCount.Text(), "4");
  // And it is sent like any other, when typed.
  ASSERT_TRUE(two.send.Type(std::string(1, '\0')));
  ASSERT_TRUE(ServeUntil([&] { return one.channel.RxCount == 1; }));
  EXPECT_EQ(one.receive.Text(), std::string(1, '\0'));
}

TEST_F(ChannelDataTest, IntervalSendingWithAnEmptyBoxSendsNothingUntilSomethingIsTyped) {
  OpenPair();
  one.interval.Click();
  EXPECT_TRUE(one.channel.IntervalOn);
  EXPECT_EQ(one.interval.Color(), clLime);
  EXPECT_TRUE(one.timer.Enabled());
  // Elapse runs a tick by hand. A tick that finds the box empty writes nothing and leaves the
  // timer running, as there will be no transmit-empty to start it again.
  ASSERT_TRUE(one.timer.Elapse());
  EXPECT_TRUE(one.timer.Enabled());  // keeps ticking
  EXPECT_EQ(one.channel.TxCount, 0);

  ASSERT_TRUE(one.send.Type("x"));  // sent by the change
  ASSERT_TRUE(one.Drained());
  ASSERT_TRUE(one.timer.Elapse());  // and again by the tick
  // A tick that writes stops the timer first, and transmit-empty starts it again, so the next
  // interval begins only when the box has gone out.
  EXPECT_FALSE(one.timer.Enabled());
  EXPECT_EQ(one.channel.TxCount, 2);
  ASSERT_TRUE(ServeUntil([&] { return one.timer.Enabled(); }));  // transmit-empty restarts it
  ASSERT_TRUE(TwoReceived(2));
}

TEST_F(ChannelDataTest, SwitchingIntervalSendingOffSendsExactlyOnceMore) {
  OpenPair();
  ASSERT_TRUE(one.send.Type("ab"));
  ASSERT_TRUE(one.Drained());
  one.interval.Click();
  ASSERT_TRUE(one.timer.Elapse());
  ASSERT_TRUE(ServeUntil([&] { return one.timer.Enabled(); }));
  // Two bytes from typing and two from the tick. The last tick after switching off brings the
  // total to 6.
  EXPECT_EQ(one.channel.TxCount, 4);

  one.interval.Click();
  EXPECT_FALSE(one.channel.IntervalOn);
  EXPECT_EQ(one.interval.Color(), clBtnFace);
  // Switching off clears the flag but not the running timer; that is where the one extra sending
  // comes from.
  EXPECT_TRUE(one.timer.Enabled());
  ASSERT_TRUE(one.timer.Elapse());
  EXPECT_EQ(one.channel.TxCount, 6);
  // The timer is looked at only after the transmission has ended, because before that it would be
  // stopped in either case.
  ASSERT_TRUE(one.Drained());
  ASSERT_TRUE(TwoReceived(6));
  EXPECT_FALSE(one.timer.Enabled());  // the transmit-empty did not restart it
  EXPECT_FALSE(one.timer.Elapse());
  EXPECT_EQ(one.channel.TxCount, 6);
}

TEST_F(ChannelDataTest, ResetDuringIntervalSendingRestartsTheCountersAndTheSendingGoesOn) {
  OpenPair();
  ASSERT_TRUE(one.send.Type("abc"));
  ASSERT_TRUE(one.Drained());
  one.interval.Click();
  ASSERT_TRUE(one.timer.Elapse());
  // All six bytes, three typed and three from the tick, must have arrived before the reset; late
  // ones would be counted from zero again and spoil the 3 expected below.
  ASSERT_TRUE(TwoReceived(6));
  window.Reset();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(window[n].rxCount.Text(), "0");
    EXPECT_EQ(window[n].txCount.Text(), "0");
    EXPECT_EQ(window[n].channel.RxCount, 0);
    EXPECT_EQ(window[n].channel.TxCount, 0);
  }
  // The transmit-empty of the tick before the reset still restarts the timer, since the reset
  // leaves the interval flag alone.
  ASSERT_TRUE(ServeUntil([&] { return one.timer.Enabled(); }));
  ASSERT_TRUE(one.timer.Elapse());
  EXPECT_EQ(one.txCount.Text(), "3");
  ASSERT_TRUE(TwoReceived(3));
  EXPECT_EQ(two.rxCount.Text(), "3");
  EXPECT_TRUE(one.channel.IntervalOn);
  EXPECT_EQ(one.send.Text(), "abc");
}

TEST_F(ChannelDataTest, OnAClosedChannelOnlyResetActs) {
  one.send.SetText("abc");
  one.interval.Click();
  EXPECT_FALSE(one.channel.IntervalOn);
  EXPECT_FALSE(one.timer.Enabled());
  // Started by hand, because the click on a closed channel did not start it. The tick then finds
  // the port closed and neither writes nor stops the timer.
  one.timer.SetEnabled(true);
  ASSERT_TRUE(one.timer.Elapse());
  EXPECT_TRUE(one.timer.Enabled());
  EXPECT_EQ(one.channel.TxCount, 0);
  // Text put into a counter box is replaced by the reset even though the counters behind it are
  // already zero.
  one.txCount.SetText("typed");
  two.rxCount.SetText("by hand");
  window.Reset();
  EXPECT_EQ(one.txCount.Text(), "0");
  EXPECT_EQ(two.rxCount.Text(), "0");
}

TEST_F(ChannelDataTest, CountersWrapAt2147483647) {
  OpenPair();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  one.channel.TxCount = kMax;
  two.channel.RxCount = kMax - 1;
  ASSERT_TRUE(one.send.Type("ab"));
  // Two bytes on top of the maximum: the first step lands on the minimum, the second one above it.
  EXPECT_EQ(one.channel.TxCount, std::numeric_limits<std::int32_t>::min() + 1);
  EXPECT_EQ(one.txCount.Text(), "-2147483647");
  // TwoReceived cannot be used here, as a wrapped count is negative and never reaches a positive
  // target. From kMax - 1, two bytes lead to the minimum.
  ASSERT_TRUE(ServeUntil([&] { return two.channel.RxCount < 0; }));
  ASSERT_TRUE(ServeUntil([&] { return two.channel.RxCount == std::numeric_limits<std::int32_t>::min(); }));
  EXPECT_EQ(two.rxCount.Text(), "-2147483648");
}

TEST(WrappingAdd, GoesOnCountingFromTheBottom) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(WrappingAdd(kMax, 1), kMin);
  EXPECT_EQ(WrappingAdd(kMin, 1), kMin + 1);
  EXPECT_EQ(WrappingAdd(-1, 1), 0);
  // The sum is taken modulo 2^32: twice 2147483647 is 4294967294, which reads as -2 in 32 signed
  // bits. A plain signed addition would be undefined behaviour on overflow.
  EXPECT_EQ(WrappingAdd(kMax, kMax), -2);
  EXPECT_EQ(WrappingAdd(5, 10), 15);
}

// Refuses every write, as a device that rejects it would.
class RefusingWrites : public comm::DeviceApi {
 public:
  // Leaves the byte count and the overlapped structure untouched; the caller has only the false
  // result and the last error to go by.
  comm::BOOL WriteFile(comm::HANDLE, const void*, comm::DWORD, comm::DWORD*, comm::OVERLAPPED*) override {
    comm::SetLastError(comm::ERROR_GEN_FAILURE);
    return false;
  }
};

TEST_F(ChannelDataTest, AFailedWriteCountsNothingAndLeavesTheBoxWritable) {
  RefusingWrites refusing;
  one.port.SetDevice(refusing);
  OpenPair();
  try {
    one.send.Type("x");
    FAIL() << "the write did not fail";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), serial::ecWriteFile);
  }
  EXPECT_EQ(one.send.Text(), "x");
  // Nothing was written, so no transmit-empty would come to release a locked box.
  EXPECT_FALSE(one.send.ReadOnly());
  EXPECT_EQ(one.channel.TxCount, 0);
  EXPECT_EQ(one.txCount.Text(), "0");

  // The tick has stopped its timer before the write: interval sending stalls.
  one.interval.Click();
  EXPECT_THROW(one.timer.Elapse(), serial::EComPort);
  EXPECT_FALSE(one.timer.Enabled());
  EXPECT_EQ(one.channel.TxCount, 0);
  // Closed while the refusing device, a local, still exists; the fixture's window is destroyed
  // after it.
  one.open.Click();
}

// Refuses every read.
class RefusingReads : public comm::DeviceApi {
 public:
  comm::BOOL ReadFile(comm::HANDLE, void*, comm::DWORD, comm::DWORD*, comm::OVERLAPPED*) override {
    comm::SetLastError(comm::ERROR_GEN_FAILURE);
    return false;
  }
};

TEST_F(ChannelDataTest, AFailedReadIsShownAfterTheDeliveryAndTheChannelGoesQuiet) {
  toolkit::testing::CapturedExceptions<> shown;  // what reached the error box
  RefusingReads refusing;
  two.port.SetDevice(refusing);
  OpenPair();
  ASSERT_TRUE(one.send.Type("a"));
  // The read fails while received data is being delivered, so the exception goes to the error box
  // and not to this test.
  ASSERT_TRUE(ServeUntil([&] { return !shown.texts.empty(); }));
  EXPECT_EQ(shown.texts, std::vector<std::string>{"ReadFile function failed (win error code: 31)"});
  EXPECT_EQ(two.channel.RxCount, 0);
  EXPECT_EQ(two.receive.Text(), "");
  // No further reports reach the channel: its next send stays unconfirmed.
  ASSERT_TRUE(two.send.Type("b"));
  ASSERT_TRUE(ServeUntil([&] { return one.channel.RxCount == 1; }));
  // Handles whatever is still queued, so that a waiting transmit-empty report would have unlocked
  // the box before the check.
  toolkit::MainUiQueue().ServePending();
  EXPECT_TRUE(two.send.ReadOnly());
  EXPECT_TRUE(two.port.Connected());
  two.open.Click();  // before the refusing device goes
}

}  // namespace
}  // namespace app
