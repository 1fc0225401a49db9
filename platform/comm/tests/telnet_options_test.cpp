// Option negotiation from the client's table: what it answers to real
// servers' openings, when it is done or refused, and that nothing a peer
// sends makes it loop or hold more than one answer per option and side.
#include "comm/rfc2217/telnet_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "comm/rfc2217/telnet_wire.h"
#include "rfc2217_test_support.h"

namespace comm::detail {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::Hex;

constexpr OptionRule kClient[] = {
    {telnet::kBinary, OptionPolicy::kRequest, OptionPolicy::kRequest},
    {telnet::kSuppressGoAhead, OptionPolicy::kRequest, OptionPolicy::kRequest},
    {telnet::kComPort, OptionPolicy::kRequire, OptionPolicy::kAccept},
};

// Feeds IAC verb option triples to `n`.
void Feed(TelnetNegotiator& n, const Bytes& commands) {
  for (std::size_t i = 0; i + 2 < commands.size(); i += 3) n.Receive(commands[i + 1], commands[i + 2]);
}

std::string Answers(TelnetNegotiator& n) {
  Bytes out;
  n.TakeAnswers(out);
  return Hex(out);
}

struct Case {
  const char* name;
  const char* before;  // hex, what the server sent before our requests
  const char* ourRequests;
  const char* after;       // hex, the server's answers to them
  const char* ourAnswers;  // to `before` and `after`
  NegotiationStatus status;
};

// Named in test output by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Negotiations : public ::testing::TestWithParam<Case> {};

TEST_P(Negotiations, AnswerAndSettle) {
  const Case& c = GetParam();
  TelnetNegotiator n(kClient);
  EXPECT_EQ(n.Status(), NegotiationStatus::kPending);
  Feed(n, FromHex(c.before));
  std::string answers = Answers(n);
  n.Start();
  EXPECT_EQ(Answers(n), c.ourRequests);
  Feed(n, FromHex(c.after));
  answers += Answers(n);
  EXPECT_EQ(answers, c.ourAnswers);
  EXPECT_EQ(n.Status(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Client, Negotiations,
                         ::testing::Values(
                             // pyserial 3.5's server: WILL ECHO, WILL SGA, DO BINARY, WILL COM-PORT
                             // first; DO COM-PORT only once we WILL it.
                             Case{"Pyserial", "fffb01fffb03fffd00fffb2c", "fffd00fffb03fffb2c", "fffb00fffd03fffd2c",
                                  "fffe01fffd03fffb00fffd2c", NegotiationStatus::kDone},
                             // ser2net 4.3.11 asks for all before we do (DO COM-PORT among them), and
                             // answers our WILL SGA with its DO SGA once more: nothing is left to ask.
                             Case{"Ser2net", "fffb03fffd03fffb01fffe01fffd00fffb00fffd2c", "", "fffd03",
                                  "fffd03fffb03fffe01fffb00fffd00fffb2c", NegotiationStatus::kDone},
                             Case{"ServerSilentFirst", "", "fffb00fffd00fffb03fffd03fffb2c",
                                  "fffd00fffb00fffd03fffb03fffd2c", "", NegotiationStatus::kDone},
                             // BINARY and SGA refused: no matter; no answer to a refusal.
                             Case{"OnlyComPortAgreed", "", "fffb00fffd00fffb03fffd03fffb2c",
                                  "fffe00fffc00fffe03fffc03fffd2c", "", NegotiationStatus::kDone},
                             Case{"ComPortRefused", "", "fffb00fffd00fffb03fffd03fffb2c", "fffd00fffb00fffe2c", "",
                                  NegotiationStatus::kRefused},
                             Case{"ComPortNotAnswered", "", "fffb00fffd00fffb03fffd03fffb2c", "fffd00fffb00", "",
                                  NegotiationStatus::kPending},
                             // Agreed, then taken back: acknowledged, and the status follows.
                             Case{"ComPortWithdrawn", "", "fffb00fffd00fffb03fffd03fffb2c", "fffd2cfffe2c", "fffc2c",
                                  NegotiationStatus::kRefused},
                             // Options not in the table are refused on both sides, once per request;
                             // a "no" to what is off is never answered.
                             Case{"UnknownOptionsRefused", "fffb18fffd1ffffc18fffe1f", "fffb00fffd00fffb03fffd03fffb2c",
                                  "fffd2c", "fffe18fffc1f", NegotiationStatus::kDone}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Two sides that answer each other until neither owes anything stop: each
// answers only changes, so the exchange ends however the tables differ.
TEST(TelnetNegotiator, TwoSidesNeverLoop) {
  const OptionRule server[] = {
      {telnet::kBinary, OptionPolicy::kRefuse, OptionPolicy::kRequest},
      {telnet::kEcho, OptionPolicy::kRequest, OptionPolicy::kRefuse},
      {telnet::kSuppressGoAhead, OptionPolicy::kRequire, OptionPolicy::kRequest},
      {telnet::kComPort, OptionPolicy::kRequest, OptionPolicy::kRequire},
  };
  TelnetNegotiator client(kClient);
  TelnetNegotiator peer(server);
  client.Start();
  peer.Start();
  int rounds = 0;
  for (; client.HasAnswers() || peer.HasAnswers(); ++rounds) {
    ASSERT_LT(rounds, 10);
    Bytes toPeer, toClient;
    client.TakeAnswers(toPeer);
    peer.TakeAnswers(toClient);
    Feed(peer, toPeer);
    Feed(client, toClient);
  }
  EXPECT_EQ(client.Status(), NegotiationStatus::kDone);
  EXPECT_EQ(peer.Status(), NegotiationStatus::kDone);
  EXPECT_TRUE(client.LocalEnabled(telnet::kComPort) && peer.RemoteEnabled(telnet::kComPort));
  EXPECT_TRUE(client.LocalEnabled(telnet::kBinary) && peer.RemoteEnabled(telnet::kBinary));
  EXPECT_FALSE(client.RemoteEnabled(telnet::kBinary) || peer.LocalEnabled(telnet::kBinary));
  EXPECT_TRUE(client.RemoteEnabled(telnet::kSuppressGoAhead) && peer.LocalEnabled(telnet::kSuppressGoAhead));
  EXPECT_FALSE(client.RemoteEnabled(telnet::kEcho) || peer.LocalEnabled(telnet::kEcho));
}

// A peer that floods requests and never reads is owed one answer per option
// and side, each saying the option's state when it is taken.
TEST(TelnetNegotiator, AFloodOwesOneAnswerPerOptionAndSide) {
  TelnetNegotiator n(kClient);
  n.Start();
  for (int round = 0; round < 1000; ++round) {
    for (int option = 0; option < 256; ++option) {
      const auto o = static_cast<std::uint8_t>(option);
      n.Receive(telnet::kWill, o);
      n.Receive(telnet::kDo, o);
      n.Receive(telnet::kWont, o);
      n.Receive(telnet::kWill, o);
    }
  }
  Bytes out;
  n.TakeAnswers(out);
  EXPECT_EQ(out.size(), 512u * 3);
  EXPECT_FALSE(n.HasAnswers());
  EXPECT_EQ(n.Status(), NegotiationStatus::kDone);
  EXPECT_TRUE(n.RemoteEnabled(telnet::kBinary));
  EXPECT_FALSE(n.RemoteEnabled(telnet::kEcho));
}

}  // namespace
}  // namespace comm::detail
