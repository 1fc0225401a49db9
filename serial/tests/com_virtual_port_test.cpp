// The component end to end on in-process virtual port pairs: bytes, lines,
// ring, break and line errors reach the handlers and links of the far end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/tests/new_virtual_pair.h"
#include "comm/virtual_ports.h"
#include "narrate.h"
#include "serial/com_port.h"
#include "ui_thread.h"

namespace serial {
namespace {

using Lines = std::vector<std::string>;
using testing::EventLog;

// A fresh wired pair per test, so tests never share a port.
std::pair<std::string, std::string> NewPair() { return comm::testing::NewVirtualPair("VTEST"); }

// Each test runs once per sync method. Port a usually acts as the far end, while the handlers and
// the link of port b write to one shared log, so the order between the two kinds of notice can be
// checked too.
class VirtualPairTest : public ::testing::TestWithParam<TSyncMethod> {
 protected:
  void SetUp() override {
    std::tie(nameA, nameB) = NewPair();
    a.SetPort(nameA);
    b.SetPort(nameB);
    // Must come before opening, because an open port refuses a new sync method.
    a.SetSyncMethod(GetParam());
    b.SetSyncMethod(GetParam());
    testing::NarrateHandlers(b, log);
    testing::NarrateLink(link, log);
    b.AttachLink(&link);
  }
  void OpenBoth() {
    a.OpenPort();
    b.OpenPort();
    // Drops the notices of the opening itself, so that tests see only what they cause.
    log.Clear();
  }

  // The log and the link are declared before the ports and so outlive them; the handlers and the
  // attached link are still in use while a port closes in its destructor.
  std::string nameA, nameB;
  EventLog log;
  TComLink link;
  TComPort a{nullptr};
  TComPort b{nullptr};
};

TEST_P(VirtualPairTest, ReceivedBytesAreAnnouncedAndReadByTheHandler) {
  std::string received;
  // Replaces the logging handler for this event. The text may arrive in several pieces, so the log
  // gets the running total: pieces of 2 and 3 bytes would give "read 2" and "read 5".
  b.OnRxChar = [&](toolkit::TComponent*, std::int32_t count) {
    std::string chunk;
    b.ReadText(chunk, count);
    received += chunk;
    log.Add("read " + std::to_string(received.size()));
  };
  OpenBoth();
  EXPECT_EQ(a.WriteText("hello"), 5);
  ASSERT_TRUE(log.WaitFor("read 5"));
  EXPECT_EQ(received, "hello");
  EXPECT_EQ(log.Lines().front(), "link Rx on");
  EXPECT_TRUE(log.Contains("link Rx off"));
}

TEST_P(VirtualPairTest, TheFarEndsOutputsDriveTheLinesAndTheLevelIsReadAtHandlingTime) {
  OpenBoth();
  // The lines are crossed as in a null-modem cable: DTR of one end drives both DSR and RLSD of the
  // other, and RTS drives CTS.
  a.SetDtrLine(true);
  ASSERT_TRUE(log.WaitFor("OnDSRChange on"));
  ASSERT_TRUE(log.WaitFor("OnRLSDChange on"));
  a.SetRtsLine(true);
  ASSERT_TRUE(log.WaitFor("OnCTSChange on"));
  EXPECT_TRUE(log.Contains("link DSR on"));
  EXPECT_TRUE(log.Contains("link CTS on"));
  EXPECT_EQ(b.QueryModemSignals(), (TModemSignals{msCTS, msDSR, msRLSD}));
  a.SetRtsLine(false);
  ASSERT_TRUE(log.WaitFor("OnCTSChange off"));
  // Dropping RTS clears CTS alone; the two lines driven by DTR stay on.
  EXPECT_EQ(b.QueryModemSignals(), (TModemSignals{msDSR, msRLSD}));
}

TEST_P(VirtualPairTest, RingBreakLineErrorsAndTheEventCharacterReachTheirHandlers) {
  // Set before opening, so the character is already in the first settings the device gets.
  b.SetEventChar('!');
  OpenBoth();
  // The ring and the line error name the port that receives them, but the break names the sending
  // end, so it takes nameA to reach b.
  ASSERT_TRUE(comm::virt::PulseRing(nameB));
  ASSERT_TRUE(log.WaitFor("OnRing"));
  EXPECT_TRUE(log.Contains("link Ring"));
  ASSERT_TRUE(comm::virt::InjectLineErrors(nameB, comm::CE_FRAME));
  ASSERT_TRUE(log.WaitFor("OnError 1"));
  ASSERT_TRUE(comm::virt::SendBreak(nameA));
  ASSERT_TRUE(log.WaitFor("OnBreak"));
  a.WriteText("a!");
  ASSERT_TRUE(log.WaitFor("OnRxFlag"));
  EXPECT_TRUE(log.Contains("link RxFlag"));
}

TEST_P(VirtualPairTest, TheWriterHearsTransmissionStartAndEnd) {
  EventLog writerLog;
  TComLink writerLink;
  testing::NarrateHandlers(a, writerLog);
  testing::NarrateLink(writerLink, writerLog);
  a.AttachLink(&writerLink);
  OpenBoth();
  // OpenBoth clears only the log of b, so the writer's own log has to be cleared here.
  writerLog.Clear();
  EXPECT_EQ(a.WriteText("abc"), 3);
  ASSERT_TRUE(writerLog.WaitFor("OnTxEmpty"));
  // Line changes from the far end's opening may interleave; only the
  // transmit notices are in a fixed order.
  Lines lines = writerLog.Lines();
  std::erase_if(lines, [](const std::string& l) { return l.find("Tx") == std::string::npos; });
  Lines expected{"link Tx on", "link TxBuf abc", "link Tx off", "link TxEmpty", "OnTxEmpty"};
  // Sorting both lists gives up the check of the order but still requires each notice exactly
  // once.
  if (GetParam() == smNone) {
    // The event thread may report the empty transmitter before the writing
    // thread has returned from its write.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(lines, expected);
  // Closing runs handlers of a that write to writerLog, so it is done while that log exists. The
  // link is local too and must be detached before it goes away, as a lives on in the fixture.
  a.ClosePort();
  a.DetachLink(&writerLink);
}

// A level that is already there when the port opens counts as news: each line is announced with
// its present state, even CTS, which is off. For each line the link hears it before the handler.
TEST_P(VirtualPairTest, OpeningAnnouncesTheLevelsTheFarEndAlreadyDrives) {
  a.OpenPort();
  a.SetDtrLine(true);
  b.OpenPort();
  // Read without waiting, because these notices are delivered before OpenPort returns.
  const Lines lines = log.Lines();
  const Lines expected = {"OnBeforeOpen", "link Conn on", "OnAfterOpen", "link CTS off", "OnCTSChange off",
                          "link DSR on", "OnDSRChange on", "link RLSD on", "OnRLSDChange on"};
  // Guards the iterator range below, which would run past the end of a shorter list. Further lines
  // after the expected ones are allowed.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
}

TEST_P(VirtualPairTest, EventsChangedWhileOpenWaitForTheNextOpening) {
  // The open port watches for the ring alone; the full set written later is held but takes effect
  // only after closing and opening again.
  b.SetEvents({evRing});
  OpenBoth();
  b.SetEvents(kAllComEvents);
  a.WriteText("x");
  ASSERT_TRUE(comm::virt::PulseRing(nameB));
  // The ring was sent after the byte, so waiting for it gives a receive notice time to show up
  // before its absence is checked.
  ASSERT_TRUE(log.WaitFor("OnRing"));
  EXPECT_FALSE(log.Contains("OnRxChar 1"));
  b.ClosePort();
  b.OpenPort();
  a.WriteText("y");
  ASSERT_TRUE(log.WaitFor("OnRxChar 1"));
}

std::string SyncMethodName(const ::testing::TestParamInfo<TSyncMethod>& method) {
  // Indexed by the value of the enumerator, so the order must follow the declaration of
  // TSyncMethod.
  const char* const names[] = {"ThreadSync", "WindowSync", "None"};
  return names[method.param];
}

INSTANTIATE_TEST_SUITE_P(EverySyncMethod, VirtualPairTest, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         SyncMethodName);

TEST(VirtualPortOpenTest, APortIsOpenedExclusively) {
  auto [nameA, nameB] = NewPair();
  TComPort first(nullptr), second(nullptr);
  first.SetPort(nameA);
  second.SetPort(nameA);
  first.OpenPort();
  try {
    second.OpenPort();
    FAIL() << "opened twice";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecOpen);
    // The refusal comes from the system as an access error, while the component's own code says
    // that opening failed.
    EXPECT_EQ(e.SystemError(), static_cast<int>(comm::ERROR_ACCESS_DENIED));
  }
  first.ClosePort();
  EXPECT_NO_THROW(second.OpenPort());
}

// Setting another name on an open port closes it and opens it under the new name, with the full
// set of open and close notices.
TEST(VirtualPortOpenTest, ANewNameReopensAndReleasesTheOldDevice) {
  auto [nameA, nameB] = NewPair();
  EventLog log;
  TComPort port(nullptr), other(nullptr);
  testing::NarrateHandlers(port, log);
  port.SetPort(nameA);
  port.OpenPort();
  log.Clear();
  port.SetPort(nameB);
  Lines handlers;
  // Opening also announces line levels; those are left out to compare only the open and close
  // handlers.
  for (const std::string& l : log.Lines())
    if (l.find("Change") == std::string::npos) handlers.push_back(l);
  EXPECT_EQ(handlers, (Lines{"OnBeforeClose", "OnAfterClose", "OnBeforeOpen", "OnAfterOpen"}));
  EXPECT_TRUE(port.Connected());
  other.SetPort(nameA);
  // This would fail with an access error, as in the test above, if the first device were still
  // held.
  EXPECT_NO_THROW(other.OpenPort());
}

}  // namespace
}  // namespace serial
