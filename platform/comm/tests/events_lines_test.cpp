// The ten events, line errors, receive rules, modem lines and flow control.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "comm/comm_extensions.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::kAllEvents;
using testing_support::Op;
using testing_support::VirtualPairTest;

// Each case makes one event happen at end a (the watching end); the setup runs first.
struct EventCase {
  const char* name;
  // Bits that must be in the reported mask; the test lets others come with them, so a case may
  // raise more than it names.
  DWORD expected;
  std::function<void(VirtualPairTest&, HANDLE a, HANDLE b, const std::string& nameA)> act;
};

class TenEventsTest : public VirtualPairTest, public ::testing::WithParamInterface<std::tuple<EventCase, bool>> {};

TEST_P(TenEventsTest, ReachesAWaitPendingOrStartedAfterwards) {
  const auto& [c, pendingFirst] = GetParam();
  // Set before the act in both orders, because an event outside the mask is not reported.
  ASSERT_TRUE(SetCommMask(a, kAllEvents));
  DWORD mask = 0, n = 0;
  Op wait;
  if (pendingFirst) {
    ASSERT_FALSE(WaitCommEvent(a, &mask, &wait.ov)) << "nothing has happened yet";
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    c.act(*this, a, b, nameA);
    // The completed wait fills mask, so it is read only after Finish; mask and wait.ov have to
    // outlive the pending operation.
    ASSERT_TRUE(wait.Finish(a, n));
  } else {
    c.act(*this, a, b, nameA);
    ASSERT_TRUE(WaitCommEvent(a, &mask, &wait.ov)) << "kept in the history while no wait was pending";
  }
  EXPECT_EQ(mask & c.expected, c.expected) << std::hex << mask;
  EXPECT_EQ(mask & ~kAllEvents, 0u);
}

const EventCase kEventCases[] = {
    {"RxChar", EV_RXCHAR, [](auto& t, HANDLE, HANDLE b, auto&) { t.Send(b, "x"); }},
    {"RxFlag", EV_RXFLAG | EV_RXCHAR,
     [](auto& t, HANDLE a, HANDLE b, auto&) {
       // Makes '!' the event character. One wait has to report both bits, so the three bytes go in
       // a single Send with '!' last.
       t.SetFlags(a, 0, '!');
       t.Send(b, "ab!");
     }},
    {"TxEmpty", EV_TXEMPTY, [](auto& t, HANDLE a, HANDLE, auto&) { t.Send(a, "out"); }},
    {"Cts", EV_CTS, [](auto&, HANDLE, HANDLE b, auto&) { EscapeCommFunction(b, CLRRTS); }},
    {"DsrAndCarrier", EV_DSR | EV_RLSD, [](auto&, HANDLE, HANDLE b, auto&) { EscapeCommFunction(b, CLRDTR); }},
    {"CarrierAlone", EV_RLSD, [](auto&, HANDLE, HANDLE, auto& nameA) { virt::SetCarrier(nameA, false); }},
    {"Break", EV_BREAK, [](auto&, HANDLE, HANDLE b, auto&) { EscapeCommFunction(b, SETBREAK); }},
    {"Error", EV_ERR, [](auto&, HANDLE, HANDLE, auto& nameA) { virt::InjectLineErrors(nameA, CE_OVERRUN); }},
    {"Ring", EV_RING, [](auto&, HANDLE, HANDLE, auto& nameA) { virt::PulseRing(nameA); }},
    {"Rx80Full", EV_RX80FULL,
     [](auto& t, HANDLE a, HANDLE b, auto&) {
       // With a 100-byte input queue, 80 bytes are exactly the 80 percent that EV_RX80FULL stands
       // for.
       SetupComm(a, 100, 100);
       t.Send(b, std::string(80, 'f'));
     }},
};

// Ten cases times two orders give twenty tests, named for instance RxCharPending and
// RxCharHistory.
INSTANTIATE_TEST_SUITE_P(Events, TenEventsTest, ::testing::Combine(::testing::ValuesIn(kEventCases), ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "Pending" : "History");
                         });

TEST_F(VirtualPairTest, MaskOutsideEventsAreNotReportedAndSetCommMaskEndsAWait) {
  ASSERT_TRUE(SetCommMask(a, EV_RING));
  // Starts nonzero so that the 0 checked at the end can only come from the wait being ended.
  DWORD mask = 123, n = 0;
  Op wait;
  ASSERT_FALSE(WaitCommEvent(a, &mask, &wait.ov));
  Send(b, "ignored");
  EXPECT_FALSE(wait.Done()) << "EV_RXCHAR is not in the mask";
  ASSERT_TRUE(SetCommMask(a, 0));
  EXPECT_TRUE(wait.Finish(a, n));
  EXPECT_EQ(mask, 0u);
}

TEST_F(VirtualPairTest, EventsRecordedWithoutAWaitAreTakenOnceAndNotWhileOneWaits) {
  ASSERT_TRUE(SetCommMask(a, EV_RXCHAR | EV_DSR));
  Send(b, "x");
  // Opening has already raised DTR, so this changes nothing; the CLRDTR after it drops both DSR
  // and carrier at a. EV_RLSD is outside the mask, which is why the exact comparison holds with
  // EV_DSR alone beside EV_RXCHAR.
  ASSERT_TRUE(EscapeCommFunction(b, SETDTR));
  ASSERT_TRUE(EscapeCommFunction(b, CLRDTR));
  DWORD mask = 0;
  ASSERT_TRUE(TakeCommEvents(a, &mask));
  EXPECT_EQ(mask, DWORD{EV_RXCHAR | EV_DSR});
  ASSERT_TRUE(TakeCommEvents(a, &mask));
  EXPECT_EQ(mask, 0u) << "taken events are gone";
  Op wait;
  DWORD waited = 0, n = 0;
  ASSERT_FALSE(WaitCommEvent(a, &waited, &wait.ov));
  EXPECT_FALSE(TakeCommEvents(a, &mask)) << "the pending wait owns the events";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Send(b, "y");
  EXPECT_TRUE(wait.Finish(a, n));
  EXPECT_EQ(waited, DWORD{EV_RXCHAR});
}

TEST_F(VirtualPairTest, EveryLineErrorIsReportedOnceAndCleared) {
  // Parity checking is on for the sake of CE_RXPARITY: the ParityUnchecked case below shows a
  // parity error going unreported without it.
  SetFlags(a, DCB_fParity);
  for (DWORD ce : {CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK, CE_TXFULL, CE_IOE, CE_MODE}) {
    ASSERT_TRUE(virt::InjectLineErrors(nameA, ce));
    DWORD errors = 0;
    ASSERT_TRUE(ClearCommError(a, &errors, nullptr));
    EXPECT_EQ(errors, ce);
    ASSERT_TRUE(ClearCommError(a, &errors, nullptr));
    EXPECT_EQ(errors, 0u) << "cleared by the first query";
  }
}

// A corrupted byte from the far end, under different parity settings.
struct CorruptCase {
  const char* name;
  DWORD flags;
  DWORD error;
  DWORD expectErrors;
  char expectByte;
};

class CorruptedByteTest : public VirtualPairTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptedByteTest, ErrorBitsAndReplacementFollowTheParitySettings) {
  const CorruptCase& c = GetParam();
  DCB dcb;
  ASSERT_TRUE(GetCommState(a, &dcb));
  // Replaces the whole flag word, so each case runs with just the flags it names; apart from
  // ErrorChar, the other settings stay as GetCommState returned them.
  dcb.Flags = DCB_fBinary | c.flags;
  dcb.ErrorChar = '?';
  ASSERT_TRUE(SetCommState(a, &dcb));
  ASSERT_TRUE(virt::SendCorrupted(nameB, 'k', c.error));
  // Reading first makes sure the byte has arrived before the errors are queried.
  EXPECT_EQ(Receive(a, 1), std::string(1, c.expectByte));
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(a, &errors, nullptr));
  EXPECT_EQ(errors, c.expectErrors);
}

// The error kinds differ: a framing error is reported with no flags set, a parity error only under
// DCB_fParity. Where a '?' is expected, DCB_fParity and DCB_fErrorChar are both set; ErrorChar is
// '?' in the other cases too and must not show.
INSTANTIATE_TEST_SUITE_P(
    Parity, CorruptedByteTest,
    ::testing::Values(CorruptCase{"ParityUnchecked", 0, CE_RXPARITY, 0, 'k'},
                      CorruptCase{"ParityChecked", DCB_fParity, CE_RXPARITY, CE_RXPARITY, 'k'},
                      CorruptCase{"ParityReplaced", DCB_fParity | DCB_fErrorChar, CE_RXPARITY, CE_RXPARITY, '?'},
                      CorruptCase{"FramingUnchecked", 0, CE_FRAME, CE_FRAME, 'k'},
                      CorruptCase{"FramingReplaced", DCB_fParity | DCB_fErrorChar, CE_FRAME, CE_FRAME, '?'}),
    [](const auto& param) { return std::string(param.param.name); });

// Receive rules that drop bytes as they enter the queue.
struct DropCase {
  const char* name;
  DWORD flags;
  DWORD farFunction;  // applied at b before it sends
  std::string expect;
};

class DropRuleTest : public VirtualPairTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropRuleTest, KeepsOnlyWhatTheRulesAllow) {
  SetFlags(a, GetParam().flags);
  // b's DTR is a's DSR, and the rules act as bytes arrive, so the line has to be set before the
  // Send.
  ASSERT_TRUE(EscapeCommFunction(b, GetParam().farFunction));
  // The explicit length keeps the embedded NULs; without it the string would end after "a".
  Send(b, std::string("a\0b\0\0c", 6));
  // Counted before reading, to show that dropped bytes never took up queue space: DiscardNul
  // leaves 3 of the 6 bytes, DsrLow none.
  EXPECT_EQ(InQueue(a), GetParam().expect.size());
  EXPECT_EQ(Receive(a, static_cast<DWORD>(GetParam().expect.size())), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Receive, DropRuleTest,
                         ::testing::Values(DropCase{"KeepAll", 0, SETDTR, std::string("a\0b\0\0c", 6)},
                                           DropCase{"DiscardNul", DCB_fNull, SETDTR, "abc"},
                                           DropCase{"DsrHigh", DCB_fDsrSensitivity, SETDTR, std::string("a\0b\0\0c", 6)},
                                           DropCase{"DsrLow", DCB_fDsrSensitivity, CLRDTR, ""}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(VirtualPairTest, ModemLinesFollowTheFarEndsOutputs) {
  constexpr DWORD kAllOn = MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON;
  EXPECT_EQ(Lines(a), kAllOn) << "opening raises DTR and RTS";
  struct Step {
    DWORD function;
    DWORD expect;
  };
  // The steps build on each other. b's RTS drives a's CTS, and b's DTR drives both DSR and
  // carrier: all on, minus RTS leaves DSR and carrier, minus DTR leaves nothing, then SETRTS
  // brings back CTS alone and SETDTR the other two.
  for (Step s : {Step{CLRRTS, MS_DSR_ON | MS_RLSD_ON}, Step{CLRDTR, 0u}, Step{SETRTS, MS_CTS_ON},
                 Step{SETDTR, kAllOn}}) {
    ASSERT_TRUE(EscapeCommFunction(b, s.function));
    EXPECT_EQ(Lines(a), s.expect) << s.function;
  }
  ASSERT_TRUE(virt::SetCarrier(nameA, false));
  EXPECT_EQ(Lines(a), MS_CTS_ON | MS_DSR_ON) << "a forced carrier overrides the far DTR";

  // The control block's DTR and RTS modes drive the lines too.
  DCB dcb;
  ASSERT_TRUE(GetCommState(b, &dcb));
  dcb.Flags = DCB_fBinary | (DTR_CONTROL_DISABLE << DCB_fDtrControlShift) | (RTS_CONTROL_DISABLE << DCB_fRtsControlShift);
  ASSERT_TRUE(SetCommState(b, &dcb));
  EXPECT_EQ(Lines(a), 0u);
  ASSERT_TRUE(CloseHandle(b));
  b = INVALID_HANDLE_VALUE;
  EXPECT_EQ(Lines(a), 0u);
}

TEST_F(VirtualPairTest, CtsAndDsrOutputFlowHoldAndReleaseWrites) {
  struct FlowCase {
    DWORD flag;
    DWORD drop, raise;
  };
  for (FlowCase c : {FlowCase{DCB_fOutxCtsFlow, CLRRTS, SETRTS}, FlowCase{DCB_fOutxDsrFlow, CLRDTR, SETDTR}}) {
    // The enable modes keep a's own DTR and RTS raised, so only b's outputs change while the
    // output rule is tested.
    SetFlags(a, c.flag | (DTR_CONTROL_ENABLE << DCB_fDtrControlShift) | (RTS_CONTROL_ENABLE << DCB_fRtsControlShift));
    ASSERT_TRUE(EscapeCommFunction(b, c.drop));
    Op op;
    DWORD n = 0;
    ASSERT_FALSE(WriteFile(a, "held", 4, &n, &op.ov)) << c.flag;
    EXPECT_EQ(InQueue(b), 0u);
    // Raised from another thread while this one goes on to wait in Finish. It also leaves the line
    // high again for the next case.
    std::thread raise([&] { EscapeCommFunction(b, c.raise); });
    EXPECT_TRUE(op.Finish(a, n));
    raise.join();
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Receive(b, 4), "held");
  }
}

TEST_F(VirtualPairTest, XonXoffFromTheFarEndStopsAndStartsOutput) {
  SetFlags(a, DCB_fOutX);
  Send(b, "\x13");  // XOFF
  Op op;
  DWORD n = 0;
  ASSERT_FALSE(WriteFile(a, "data", 4, &n, &op.ov));
  COMSTAT st;
  ASSERT_TRUE(ClearCommError(a, nullptr, &st));
  EXPECT_EQ(st.cbInQue, 0u) << "XON/XOFF are not queued";
  EXPECT_EQ(st.cbOutQue, 4u);
  Send(b, "\x11");  // XON
  EXPECT_TRUE(op.Finish(a, n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Receive(b, 4), "data");
}

// Input flow control: the receiver b has a 100-byte queue, holds the sender
// when fewer than 20 bytes are free and releases it at 10 or fewer queued.
struct HandshakeCase {
  const char* name;
  DWORD receiverFlags;
  DWORD senderFlags;
  DWORD heldLine;  // the sender's input line that drops, or 0 for XOFF
};

class InputHandshakeTest : public VirtualPairTest, public ::testing::WithParamInterface<HandshakeCase> {
 public:
  // Whether the sender a is being held by b's flow control.
  bool SenderHeld() {
    if (GetParam().heldLine) return !(Lines(a) & GetParam().heldLine);
    COMSTAT st;
    EXPECT_TRUE(ClearCommError(a, nullptr, &st));
    // The fXoffHold bit of COMSTAT: output waits because an XOFF came in.
    constexpr DWORD kXoffHold = 0x08;
    return st.Flags & kXoffHold;
  }
};

TEST_P(InputHandshakeTest, HoldsTheSenderNearFullReleasesItWhenDrainedAndLosesNothing) {
  const HandshakeCase& c = GetParam();
  DCB dcb;
  ASSERT_TRUE(GetCommState(b, &dcb));
  dcb.Flags = DCB_fBinary | c.receiverFlags;
  // The two limits count different things: XoffLim is free space, XonLim is bytes queued. In a
  // queue of 100, fewer than 20 free means more than 80 queued, which is the figure the polling
  // loop tests.
  dcb.XoffLim = 20;
  dcb.XonLim = 10;
  ASSERT_TRUE(SetCommState(b, &dcb));
  ASSERT_TRUE(SetupComm(b, 100, 100));
  SetFlags(a, c.senderFlags);
  std::string data;
  // 6000 bytes are 60 times b's queue, so the write cannot finish unless b is drained. Letters
  // only, so no data byte can be mistaken for XON (0x11) or XOFF (0x13).
  for (int i = 0; i < 6000; ++i) data.push_back(static_cast<char>('A' + i % 26));

  // The writer waits for its write, as a caller does; that wait pumps a.
  DWORD written = 0;
  // written belongs to this thread until the join, after which the test reads it.
  std::thread writer([&] {
    Op write;
    if (!WriteFile(a, data.data(), static_cast<DWORD>(data.size()), &written, &write.ov)) write.Finish(a, written);
  });
  // Polling b pumps it: its queue passes the limit and it holds the sender.
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!held && std::chrono::steady_clock::now() < deadline) held = InQueue(b) > 80 && SenderHeld();
  EXPECT_TRUE(held);

  std::string got;
  while (got.size() < data.size()) got += Receive(b, 500);
  // Joined only after the drain: the writer waits for room at b, so joining earlier would hang.
  writer.join();
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(got, data) << "flow characters never enter the data";
  EXPECT_FALSE(SenderHeld()) << "released once drained";
}

// The receiver's RTS shows at the sender as CTS and its DTR as DSR, so each handshake pairs with
// the matching output flow flag. XonXoff has no line, and its 0 makes SenderHeld look at COMSTAT
// instead.
INSTANTIATE_TEST_SUITE_P(Flow, InputHandshakeTest,
                         ::testing::Values(HandshakeCase{"RtsHandshake", RTS_CONTROL_HANDSHAKE << DCB_fRtsControlShift,
                                                         DCB_fOutxCtsFlow, MS_CTS_ON},
                                           HandshakeCase{"DtrHandshake", DTR_CONTROL_HANDSHAKE << DCB_fDtrControlShift,
                                                         DCB_fOutxDsrFlow, MS_DSR_ON},
                                           HandshakeCase{"XonXoff", DCB_fInX, DCB_fOutX, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(VirtualPairTest, RtsToggleIsRaisedOnlyWhileOutputWaits) {
  SetFlags(a, RTS_CONTROL_TOGGLE << DCB_fRtsControlShift);
  EXPECT_EQ(Lines(b) & MS_CTS_ON, 0u);
  // Freezes the byte in the transmitter, so that the raised RTS lasts long enough to be seen at b
  // as CTS.
  ASSERT_TRUE(virt::HoldTransmitter(nameA, true));
  Op op;
  DWORD n = 0;
  ASSERT_FALSE(WriteFile(a, "t", 1, &n, &op.ov));
  EXPECT_EQ(Lines(b) & MS_CTS_ON, MS_CTS_ON);
  std::thread release([&] { virt::HoldTransmitter(nameA, false); });
  EXPECT_TRUE(op.Finish(a, n));
  release.join();
  EXPECT_EQ(Lines(b) & MS_CTS_ON, 0u) << "dropped once the transmitter is empty";
}

}  // namespace
}  // namespace comm
