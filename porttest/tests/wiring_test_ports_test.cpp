// The wiring test on ports whose wiring is known.
#include <gtest/gtest.h>

#include "fault_relay.h"
#include "serial/com_port.h"
#include "wiring_test.h"

namespace porttest {
namespace {

TEST(WiringTestPorts, VirtualPairIsANullModemCableWithFullHandshake) {
  serial::TComPort a(nullptr), b(nullptr);
  a.SetPort("VCOM3");
  b.SetPort("VCOM4");
  const std::atomic<bool> cancel{false};
  const WiringTestResult r = RunWiringTest(a, &b, cancel);
  ASSERT_EQ(r.stop, StopReason::Finished) << r.stopDetail;
  EXPECT_EQ(FormatSideMap(r.map.first, true), "DTR -> DSR, DCD; RTS -> CTS; BREAK -> break");
  EXPECT_EQ(r.map.first, r.map.second);
  EXPECT_EQ(r.matches, std::vector<std::string>{"null-modem cable with full handshake"});
  EXPECT_TRUE(r.Passed());
  EXPECT_FALSE(a.Connected());
}

TEST(WiringTestPorts, OneEndOfThePairAloneIsNoLoopbackPlug) {
  serial::TComPort a(nullptr);
  a.SetPort("VCOM1");
  const std::atomic<bool> cancel{false};
  const WiringTestResult r = RunWiringTest(a, nullptr, cancel);
  ASSERT_EQ(r.stop, StopReason::Finished) << r.stopDetail;
  // Its outputs reach the other end only; no input of its own follows them.
  EXPECT_EQ(FormatSideMap(r.map.first, false), "none");
}

}  // namespace
}  // namespace porttest
