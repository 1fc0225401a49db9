// The data test over real ports: the virtual pair, and pseudo-terminals
// joined by a relay that damages the stream at chosen offsets.
#include <gtest/gtest.h>

#include <thread>

#include "data_test.h"
#include "comm/virtual_ports.h"
#include "fault_relay.h"
#include "serial/com_port.h"

namespace porttest {
namespace {

using testing::Fault;
using testing::FaultRelay;

// Options for a short run with a fixed seed, so that a failure can be repeated with the same
// bytes. A size of 0 is for runs bounded by their duration, which the caller then sets.
DataTestOptions Small(std::uint64_t size = 20000) {
  DataTestOptions o;
  o.seed = 0xC0FFEE;
  o.size = size;
  o.roundTrips = 8;
  return o;
}

// Two ports that are named but not opened: RunDataTest opens them itself. Direction 0 of a result
// is a to b, direction 1 is b to a.
struct Ports {
  serial::TComPort a{nullptr};
  serial::TComPort b{nullptr};
  Ports(const std::string& first, const std::string& second) {
    a.SetPort(first);
    b.SetPort(second);
  }
};

TEST(DataTestPorts, VirtualPairPassesBothWaysWithItsFigures) {
  Ports ports("VCOM1", "VCOM2");
  const std::atomic<bool> cancel{false};
  const DataTestResult r = RunDataTest(ports.a, &ports.b, Small(), cancel);
  EXPECT_TRUE(r.Passed()) << StopReasonName(r.stop) << " " << r.stopDetail;
  ASSERT_EQ(r.directions.size(), 2u);
  EXPECT_EQ(r.directions[0].from, "VCOM1");
  EXPECT_EQ(r.directions[1].from, "VCOM2");
  for (const auto& d : r.directions) EXPECT_GE(d.sent, 20000u);
  EXPECT_EQ(r.roundTrip.messages, 8u);
  EXPECT_GT(r.roundTrip.medianMs, 0.0);
  EXPECT_LE(r.roundTrip.medianMs, r.roundTrip.p99Ms);
  // Each byte takes ten bits on the line, a start bit, eight data bits and a stop bit, so 9600
  // bits carry 960 bytes a second.
  EXPECT_NEAR(r.lineBytesPerSecond, 9600.0 / 10.0, 1e-9);  // 8N1 at the default 9600
  // The caller's port comes back closed, with its own SyncMethod.
  EXPECT_FALSE(ports.a.Connected());
  EXPECT_EQ(ports.a.SyncMethod(), serial::smThreadSync);
}

TEST(DataTestPorts, LineErrorsAreCountedByKindAtTheReceivingEnd) {
  Ports ports("VCOM3", "VCOM4");
  // Parity checking is switched on at the receiving end, where the parity error sent below is to
  // be counted.
  ports.b.Parity().SetCheck(true);
  const std::atomic<bool> cancel{false};
  bool injected = false;
  const DataTestResult r = RunDataTest(ports.a, &ports.b, Small(), cancel, [&](const DataProgress&) {
    // Progress is reported more than once; without this guard the errors would be sent again at
    // each report and the counts of 1 below would not hold.
    if (injected) return;
    injected = true;
    EXPECT_TRUE(comm::virt::SendCorrupted("VCOM3", 0x55, comm::CE_FRAME));
    EXPECT_TRUE(comm::virt::SendCorrupted("VCOM3", 0x55, comm::CE_RXPARITY));
    EXPECT_TRUE(comm::virt::SendBreak("VCOM3"));
  });
  // Shows that the callback ran at all; otherwise the zero counts would look like a fault in the
  // counting.
  ASSERT_TRUE(injected);
  EXPECT_FALSE(r.Passed());
  ASSERT_EQ(r.directions.size(), 2u);
  const LineErrorCounts& errors = r.directions[0].lineErrors;
  EXPECT_EQ(errors.framing, 1u);
  EXPECT_EQ(errors.parity, 1u);
  // No overrun was sent, so a count here would mean that one kind of error is taken for another.
  EXPECT_EQ(errors.overrun, 0u);
  EXPECT_EQ(errors.breaks, 1u);
  EXPECT_TRUE(r.directions[1].lineErrors.None());
  // The two marked characters came in on top of the pattern.
  EXPECT_EQ(r.directions[0].faults.extra, 2u);
}

TEST(DataTestPorts, CleanPtyRelayPassesAsPairAndAsLoopback) {
  const std::atomic<bool> cancel{false};
  {
    FaultRelay relay({}, true);
    ASSERT_TRUE(relay.ok());
    Ports ports(relay.Path(0), relay.Path(1));
    const DataTestResult r = RunDataTest(ports.a, &ports.b, Small(), cancel);
    EXPECT_TRUE(r.Passed()) << StopReasonName(r.stop) << " " << r.stopDetail;
  }
  // With one pty the relay returns the stream to its sender. RunDataTest gets no second port and
  // reports a single direction, but still measures its round trips.
  FaultRelay loop({}, false);
  ASSERT_TRUE(loop.ok());
  serial::TComPort port(nullptr);
  port.SetPort(loop.Path(0));
  const DataTestResult r = RunDataTest(port, nullptr, Small(), cancel);
  EXPECT_TRUE(r.Passed()) << StopReasonName(r.stop) << " " << r.stopDetail;
  ASSERT_EQ(r.directions.size(), 1u);
  EXPECT_EQ(r.roundTrip.messages, 8u);
}

TEST(DataTestPorts, RelayFaultsAreReportedAtTheirOffsetsOnTheDamagedWayOnly) {
  // The relay's offsets start at the first byte it reads from the first pty. They match the
  // checker's only while the pattern is the first thing the port sends: ten bytes sent ahead of it
  // would move the flip from 1234 to 1224.
  FaultRelay relay({{1234, Fault::Flip}, {5000, Fault::Add}, {9999, Fault::Drop}}, true);
  ASSERT_TRUE(relay.ok());
  Ports ports(relay.Path(0), relay.Path(1));
  const std::atomic<bool> cancel{false};
  const DataTestResult r = RunDataTest(ports.a, &ports.b, Small(), cancel);
  EXPECT_FALSE(r.Passed());
  // Damage does not end the run early; a fault is a finding, not a reason to stop.
  EXPECT_EQ(r.stop, StopReason::Finished);
  ASSERT_EQ(r.directions.size(), 2u);
  const StreamFaults& damaged = r.directions[0].faults;
  EXPECT_EQ(damaged.wrong, 1u);
  EXPECT_EQ(damaged.firstWrong, 1234u);
  EXPECT_EQ(damaged.extra, 1u);
  EXPECT_EQ(damaged.firstExtra, 5000u);
  EXPECT_EQ(damaged.missing, 1u);
  EXPECT_EQ(damaged.firstMissing, 9999u);
  // The relay looks up faults for bytes from the first pty only, so the way back has to be clean.
  EXPECT_TRUE(r.directions[1].faults.Clean());
}

TEST(DataTestPorts, StopsOnCancelOnTimeLimitAndOnALostPortAndSaysWhich) {
  {
    // Cancelled while sending for a minute.
    FaultRelay relay({}, true);
    Ports ports(relay.Path(0), relay.Path(1));
    std::atomic<bool> cancel{false};
    DataTestOptions o = Small(0);
    o.duration = std::chrono::seconds(60);
    const DataTestResult r = RunDataTest(ports.a, &ports.b, o, cancel, [&](const DataProgress& p) {
      // The threshold puts the cancel in the middle of the stream, after bytes have already
      // arrived, and long before the minute is over.
      if (p.received > 10000) cancel = true;
    });
    EXPECT_EQ(r.stop, StopReason::Cancelled);
  }
  {
    // A relay that stops passing bytes on: the writes fill the kernel's
    // buffers and the time limit ends the test.
    FaultRelay relay({}, true);
    // Stalled before the ports open. The megabyte below is far more than a pty holds, so the
    // sender cannot finish and only the time limit can end the run.
    relay.Stall();
    Ports ports(relay.Path(0), relay.Path(1));
    const std::atomic<bool> cancel{false};
    DataTestOptions o = Small(1 << 20);
    o.timeLimit = std::chrono::milliseconds(500);
    const DataTestResult r = RunDataTest(ports.a, &ports.b, o, cancel);
    EXPECT_EQ(r.stop, StopReason::TimeLimit);
  }
  {
    // The far ends vanish mid-test.
    FaultRelay relay({}, true);
    Ports ports(relay.Path(0), relay.Path(1));
    const std::atomic<bool> cancel{false};
    DataTestOptions o = Small(0);
    o.duration = std::chrono::seconds(60);
    const DataTestResult r = RunDataTest(ports.a, &ports.b, o, cancel, [&](const DataProgress& p) {
      // Stop joins the relay's thread and closes the masters. Later reports, and the destructor,
      // call it again; it then returns at once because the thread is no longer joinable.
      if (p.received > 10000) relay.Stop();
    });
    EXPECT_EQ(r.stop, StopReason::PortLost);
    // A lost port has to come with a reason the user can be shown.
    EXPECT_FALSE(r.stopDetail.empty());
  }
}

}  // namespace
}  // namespace porttest
