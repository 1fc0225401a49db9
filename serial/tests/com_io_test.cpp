// Transfers, their records and link notices, and the line queries, on the
// stand-alone recording device; failures on a port that is not open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording_device.h"
#include "serial/com_port.h"

namespace serial {
namespace {

using Calls = std::vector<std::string>;
using testing::RecordingDevice;

// The link's notices are written into the device's own call list, so a single comparison checks
// both what happened and in which order. SetUp ends by clearing that list, and a test therefore
// sees just the calls it caused itself, not those of opening.
class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.SetDevice(device);
    // With no events to wait for, no event thread runs, so nothing else adds calls to the log or
    // takes input before the test reads it.
    port.SetEvents({});
    port.OpenPort();
    link.TxNotify = [this](toolkit::TComponent*, bool on) { device.Note(on ? "link Tx on" : "link Tx off"); };
    link.RxNotify = [this](toolkit::TComponent*, bool on) { device.Note(on ? "link Rx on" : "link Rx off"); };
    link.TxBufNotify = [this](toolkit::TComponent*, const char* b, std::int32_t n) {
      device.Note("link TxBuf " + std::string(b, static_cast<std::size_t>(n)));
    };
    port.AttachLink(&link);
    device.ClearCalls();
  }
  RecordingDevice device;
  TComPort port{nullptr};
  TComLink link;
};

// A synchronous write is a start followed by a wait. The links hear "Tx on" once WriteFile has
// been issued and before the wait, and get the bytes after GetOverlappedResult, when the
// transferred count is known.
TEST_F(IoTest, AWriteTellsTheLinksItStartedAndHandsThemTheBytesOnCompletion) {
  EXPECT_EQ(port.WriteText("abc"), 3);
  EXPECT_EQ(device.written, "abc");
  EXPECT_EQ(device.Calls(), (Calls{"WriteFile", "link Tx on", "GetOverlappedResult", "link TxBuf abc"}));
}

TEST_F(IoTest, AnEmptyWriteReturnsAtOnceWithoutDeviceCallOrNotice) {
  EXPECT_EQ(port.WriteText(""), 0);
  EXPECT_TRUE(device.Calls().empty());
}

// The device takes two of the five bytes, so both the returned count and the data handed to the
// links are cut to "he".
TEST_F(IoTest, AWriteEndedByItsTimeOutHandsTheLinksOnlyWhatWentOut) {
  device.writeLimit = 2;
  EXPECT_EQ(port.WriteText("hello"), 2);
  EXPECT_EQ(device.Calls().back(), "link TxBuf he");
}

TEST_F(IoTest, AStartedWriteKeepsItsOwnCopyOfTheBytes) {
  TIoOperationPtr op = TCustomComPort::NewIoOperation();
  std::string text = "xyz";
  EXPECT_EQ(port.StartWriteText(text, op.get()), 3);
  // Overwriting the caller's string before completion shows that the notice draws on the record's
  // bytes, not on the caller's memory.
  text = "!!!";
  EXPECT_EQ(op->Kind, ikWrite);
  EXPECT_EQ(op->Size, 3);
  EXPECT_EQ(port.AwaitCompletion(op.get()), 3);
  EXPECT_EQ(device.Calls().back(), "link TxBuf xyz");
  TCustomComPort::FreeIoOperation(op);
  EXPECT_EQ(op, nullptr);
}

TEST_F(IoTest, AReadReturnsWhatWaitsAndReportsTheQueueRunningEmpty) {
  device.input = "hi";
  std::string text = "stale";
  // Five bytes are asked for and two are waiting: the call returns 2, and the string is replaced
  // and shortened to match rather than padded or appended to.
  EXPECT_EQ(port.ReadText(text, 5), 2);
  EXPECT_EQ(text, "hi");
  // ClearCommError is the check for what is still queued after the read. Nothing is left here, so
  // "Rx off" follows.
  EXPECT_EQ(device.Calls(), (Calls{"ReadFile", "GetOverlappedResult", "ClearCommError", "link Rx off"}));

  // Bytes left over: no end-of-reception notice, and no transmit data.
  device.input = "12345";
  device.ClearCalls();
  // Three of five bytes are taken, and the two that remain hold back "Rx off".
  EXPECT_EQ(port.ReadText(text, 3), 3);
  EXPECT_EQ(text, "123");
  EXPECT_EQ(device.Calls(), (Calls{"ReadFile", "GetOverlappedResult", "ClearCommError"}));

  char buffer[8] = {};
  // The buffer is zero-filled and longer than the result, so "45" is terminated and can be
  // compared as a string.
  EXPECT_EQ(port.ReadBuffer(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer), "45");
}

TEST_F(IoTest, AReadOfNothingStartsNothing) {
  device.input = "zz";
  std::string text = "stale";
  EXPECT_EQ(port.ReadText(text, 0), 0);
  EXPECT_EQ(text, "");
  // A negative count is treated like zero and must not reach the device as a huge unsigned length.
  EXPECT_EQ(port.ReadText(text, -4), 0);
  char buffer[1];
  EXPECT_EQ(port.ReadBuffer(buffer, -1), 0);  // a negative count reads nothing
  EXPECT_EQ(device.input, "zz");
}

// The synchronous calls keep their record for the next one: what it held
// (a count, a write's bytes) must not show in a call that transfers nothing.
TEST_F(IoTest, ASynchronousCallAfterAnotherStartsFromAnEmptyRecord) {
  device.input = "abc";
  std::string text;
  EXPECT_EQ(port.ReadText(text, 3), 3);
  // The read before this one left a count of 3 behind; returning it here would report bytes that
  // were not read.
  EXPECT_EQ(port.ReadText(text, 0), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(port.WriteText("xy"), 2);
  char buffer[1];
  EXPECT_EQ(port.ReadBuffer(buffer, 0), 0);
  device.ClearCalls();
  EXPECT_EQ(port.WriteText("z"), 1);
  // A single "TxBuf z" shows that the "xy" of the earlier write is gone from the record.
  EXPECT_EQ(device.Calls(), (Calls{"WriteFile", "link Tx on", "GetOverlappedResult", "link TxBuf z"}));
}

// The record still belongs to the finished write of "old" when the read takes it over. Reading two
// of six bytes leaves four queued, so "Rx off" is not due either, and a link line in the final
// list could come just from the stale write data.
TEST_F(IoTest, AReusedRecordDoesNotPassAnEarlierWriteOffAsNewTransmitData) {
  TIoOperationPtr op = TCustomComPort::NewIoOperation();
  port.StartWriteText("old", op.get());
  port.AwaitCompletion(op.get());
  device.input = "abcdef";
  char buffer[2];
  port.StartReadBuffer(buffer, 2, op.get());
  device.ClearCalls();
  EXPECT_EQ(port.AwaitCompletion(op.get()), 2);
  EXPECT_EQ(device.Calls(), (Calls{"GetOverlappedResult", "ClearCommError"}));
}

// A missing record is refused before the device is touched, so there is no system error to report
// (-1) and the call list stays empty.
TEST_F(IoTest, EveryTransferNeedsARecord) {
  char buffer[1];
  const std::function<void()> calls[] = {
      [&] { port.StartWriteBuffer("a", 1, nullptr); },
      [&] { port.StartReadBuffer(buffer, 1, nullptr); },
      [&] { port.AwaitCompletion(nullptr); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), ecAsyncParameter);
      EXPECT_EQ(e.SystemError(), -1);
      EXPECT_STREQ(e.what(), "Invalid Async parameter");
    }
  }
  EXPECT_TRUE(device.Calls().empty());
}

// The last row sets all 32 bits and still yields four signals: bits outside the known ones are
// ignored.
TEST_F(IoTest, ModemStatusBitsBecomeSignals) {
  struct Case {
    comm::DWORD status;
    TModemSignals signals;
  } cases[] = {
      {0, {}},
      {comm::MS_CTS_ON | comm::MS_RLSD_ON, {msCTS, msRLSD}},
      {comm::MS_DSR_ON | comm::MS_RING_ON, {msDSR, msRing}},
      {0xFFFFFFFF, {msCTS, msDSR, msRing, msRLSD}},
  };
  for (const Case& c : cases) {
    device.modemStatus = c.status;
    EXPECT_EQ(port.QueryModemSignals(), c.signals) << std::hex << c.status;
  }
}

// The first two rows feed the same bits and differ in the parity check alone: with it off the
// result is leFrame, with it on leRxParity joins it. The last row adds 0x0200, which must not turn
// up as an error.
TEST_F(IoTest, LineErrorBitsBecomeErrorsAndParityCountsOnlyWhileChecked) {
  struct Case {
    bool check;
    comm::DWORD errors;
    TComErrors expected;
  } cases[] = {
      {false, comm::CE_FRAME | comm::CE_RXPARITY, {leFrame}},
      {true, comm::CE_FRAME | comm::CE_RXPARITY, {leFrame, leRxParity}},
      {true, comm::CE_OVERRUN | comm::CE_BREAK | comm::CE_IOE, {leOverrun, leBreak, leDeviceIo}},
      {false, comm::CE_MODE | comm::CE_RXOVER | comm::CE_TXFULL | 0x0200, {leMode, leRxOver, leTxFull}},
  };
  for (const Case& c : cases) {
    port.Parity().SetCheck(c.check);
    device.lineErrors = c.errors;
    EXPECT_EQ(port.QueryLineErrors(), c.expected) << std::hex << c.errors;
    EXPECT_TRUE(port.QueryLineErrors().Empty()) << "the query clears the flags";
  }
}

TEST_F(IoTest, DtrAndRtsUseTheirEscapeFunctions) {
  port.SetDtrLine(true);
  port.SetDtrLine(false);
  port.SetRtsLine(true);
  port.SetRtsLine(false);
  // In call order these are the Win32 values SETDTR, CLRDTR, SETRTS and CLRRTS.
  EXPECT_EQ(device.escapes, (std::vector<comm::DWORD>{5, 6, 3, 4}));
}

// There is no separate "not open" error: a closed port reports the code of the operation that was
// tried, together with ERROR_INVALID_HANDLE. The transfers ask for at least one byte because an
// empty one returns before it gets to the device.
TEST(ClosedPortIoTest, EachOperationOnAClosedPortRaisesItsCodeWithTheInvalidHandleError) {
  TComPort port(nullptr);
  std::string text;
  char buffer[4];
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"WriteText", [&] { port.WriteText("x"); }, ecWriteFile},
      {"ReadText", [&] { port.ReadText(text, 4); }, ecReadFile},
      {"ReadBuffer", [&] { port.ReadBuffer(buffer, 4); }, ecReadFile},
      {"QueryInputCount", [&] { port.QueryInputCount(); }, ecClearCommError},
      {"QueryLineErrors", [&] { port.QueryLineErrors(); }, ecClearCommError},
      {"QueryModemSignals", [&] { port.QueryModemSignals(); }, ecModemStatus},
      {"SetDtrLine", [&] { port.SetDtrLine(true); }, ecEscapeFunction},
      {"SetRtsLine", [&] { port.SetRtsLine(false); }, ecEscapeFunction},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
      EXPECT_EQ(e.SystemError(), static_cast<int>(comm::ERROR_INVALID_HANDLE)) << c.what;
    }
  }
}

}  // namespace
}  // namespace serial
