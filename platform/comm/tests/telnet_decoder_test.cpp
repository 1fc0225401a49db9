// The Telnet reader against recorded server openings and every way a stream
// can arrive cut, broken or flooded: its events never depend on the split.
#include "comm/rfc2217/telnet_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "rfc2217_test_support.h"

namespace comm::detail {
namespace {

using testing::FromHex;
using testing::Hex;

// Events as text, adjacent data merged: "data 41ff42", "will 2c", "sb 2c 6500", "cmd f1".
class Transcript {
 public:
  void Add(const TelnetEvent& e) {
    switch (e.kind) {
      case TelnetEvent::Kind::kData:
        if (lines_.empty() || !lines_.back().starts_with("data ")) lines_.push_back("data ");
        lines_.back() += Hex(e.bytes);
        break;
      case TelnetEvent::Kind::kNegotiation: {
        static const char* verbs[] = {"will", "wont", "do", "dont"};
        lines_.push_back(std::string(verbs[e.command - 251]) + " " + Hex(std::span(&e.option, 1)));
        break;
      }
      case TelnetEvent::Kind::kSubnegotiation:
        lines_.push_back("sb " + Hex(std::span(&e.option, 1)) + " " + Hex(e.bytes));
        break;
      case TelnetEvent::Kind::kCommand:
        lines_.push_back("cmd " + Hex(std::span(&e.command, 1)));
        break;
      case TelnetEvent::Kind::kNone:
        break;
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Feeds `stream` in slices of the given sizes (the rest in one).
std::vector<std::string> Decode(const testing::Bytes& stream, const std::vector<std::size_t>& cuts,
                                std::uint64_t* dropped = nullptr) {
  TelnetDecoder decoder;
  Transcript t;
  std::size_t at = 0;
  auto feed = [&](std::size_t n) {
    // A copy of exactly the slice, so that a read past it shows under ASan.
    const testing::Bytes slice(stream.begin() + static_cast<std::ptrdiff_t>(at),
                               stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    std::span<const std::uint8_t> in = slice;
    for (TelnetEvent e = decoder.Next(in); e.kind != TelnetEvent::Kind::kNone; e = decoder.Next(in)) t.Add(e);
    EXPECT_TRUE(in.empty());
    at += n;
  };
  for (std::size_t cut : cuts) feed(std::min(cut, stream.size() - at));
  feed(stream.size() - at);
  if (dropped) *dropped = decoder.DroppedSubnegotiations();
  return t.lines();
}

struct Case {
  const char* name;
  const char* stream;  // hex
  std::vector<std::string> events;
  std::uint64_t dropped = 0;
};

// Named in test output by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TelnetStreams : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetStreams, DecodeToTheirEvents) {
  std::uint64_t dropped = 0;
  EXPECT_EQ(Decode(FromHex(GetParam().stream), {}, &dropped), GetParam().events);
  EXPECT_EQ(dropped, GetParam().dropped);
}

TEST_P(TelnetStreams, DecodeAlikeHoweverSplit) {
  const testing::Bytes stream = FromHex(GetParam().stream);
  const auto whole = Decode(stream, {});
  for (std::size_t cut = 1; cut < stream.size(); ++cut) ASSERT_EQ(Decode(stream, {cut}), whole) << "cut at " << cut;
  EXPECT_EQ(Decode(stream, std::vector<std::size_t>(stream.size(), 1)), whole) << "byte by byte";
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < stream.size(); n += cuts.emplace_back(random() % 6)) {
    }
    ASSERT_EQ(Decode(stream, cuts), whole) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Telnet, TelnetStreams,
    ::testing::Values(Case{"PlainData", "48656c6c6f0d0a", {"data 48656c6c6f0d0a"}},
                      Case{"DoubledIacInData", "41ffff42ffff", {"data 41ff42ff"}},
                      Case{"OnlyDoubledIacs", "ffffffffffff", {"data ffffff"}},
                      // pyserial 3.5's server on connect, then its modem state before we ask.
                      Case{"PyserialOpening",
                           "fffb01fffb03fffd00fffb2cfffa2c6bbbfff0",
                           {"will 01", "will 03", "do 00", "will 2c", "sb 2c 6bbb"}},
                      // ser2net 4.3.11 on connect: WILL and DO before the client asks, DO SGA
                      // again after our answer, then the modem state.
                      Case{"Ser2netOpening",
                           "fffb03fffd03fffb01fffe01fffd00fffb00fffd2cfffd03fffa2c6b00fff0",
                           {"will 03", "do 03", "will 01", "dont 01", "do 00", "will 00", "do 2c", "do 03",
                            "sb 2c 6b00"}},
                      // A rate of 65535 acknowledged: its 0xFF bytes doubled inside the SB.
                      Case{"IacDoubledInSubnegotiation", "fffa2c650000fffffffffff0", {"sb 2c 650000ffff"}},
                      Case{"DataAroundSubnegotiation", "41fffa2c6a10fff042", {"data 41", "sb 2c 6a10", "data 42"}},
                      Case{"SignatureText", "fffa2c64736572326e6574fff0", {"sb 2c 64736572326e6574"}},
                      Case{"OptionOnlySubnegotiation", "fffa2cfff0", {"sb 2c "}},
                      Case{"OptionFFInSubnegotiation", "fffaffff01fff0", {"sb ff 01"}},
                      Case{"OtherCommandsBetweenData",
                           "41fff142fff9fff6fff243",
                           {"data 41", "cmd f1", "data 42", "cmd f9", "cmd f6", "cmd f2", "data 43"}},
                      Case{"StraySe", "41fff042", {"data 41", "cmd f0", "data 42"}},
                      Case{"IacBeforeANonCommand", "ff4142", {"cmd 41", "data 42"}},
                      Case{"EmptySubnegotiation", "fffafff041", {"data 41"}, 1},
                      // RFC 855 allows only IAC IAC and IAC SE inside: a WILL there ends it.
                      Case{"SubnegotiationCutByNegotiation", "fffa2c6bfffb0142", {"will 01", "data 42"}, 1},
                      Case{"SubnegotiationCutBySubnegotiation", "fffa2c01fffa2c02fff0", {"sb 2c 02"}, 1},
                      Case{"SubnegotiationCutByCommand", "fffa2c01fff141", {"cmd f1", "data 41"}, 1},
                      Case{"NegotiationWithoutOption", "fffb", {}}, Case{"LoneIac", "41ff", {"data 41"}},
                      Case{"SubnegotiationWithoutEnd", "fffa2c650000", {}},
                      Case{"SubnegotiationEndingInIac", "fffa2c6500ff", {}}, Case{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(TelnetDecoder, PassesASliceWithoutIacAsOneSpanOfIt) {
  const testing::Bytes slice(65536, 'x');
  TelnetDecoder decoder;
  std::span<const std::uint8_t> in = slice;
  const TelnetEvent e = decoder.Next(in);
  EXPECT_EQ(e.kind, TelnetEvent::Kind::kData);
  EXPECT_EQ(e.bytes.data(), slice.data());
  EXPECT_EQ(e.bytes.size(), slice.size());
  EXPECT_TRUE(in.empty());
}

// A sub-negotiation that never fits is read to its end and dropped; what
// follows it is read as usual, and the decoder holds no more than its buffer.
TEST(TelnetDecoder, DropsAnOverlongSubnegotiationAndGoesOn) {
  for (std::size_t length :
       {TelnetDecoder::kMaxSubnegotiation, TelnetDecoder::kMaxSubnegotiation + 1, std::size_t{1} << 20}) {
    testing::Bytes stream = FromHex("fffa2c00");
    stream.resize(stream.size() + length - 1, 0x41);
    for (std::uint8_t b : FromHex("fff0fffb0142")) stream.push_back(b);
    std::uint64_t dropped = 0;
    const auto events = Decode(stream, {3, 4096, 1}, &dropped);
    const bool fits = length <= TelnetDecoder::kMaxSubnegotiation;
    EXPECT_EQ(dropped, fits ? 0u : 1u) << length;
    EXPECT_EQ(events.size(), fits ? 3u : 2u) << length;
    EXPECT_EQ(events.back(), "data 42") << length;
  }
  static_assert(sizeof(TelnetDecoder) < 256, "the decoder's state is its fixed buffer");
}

}  // namespace
}  // namespace comm::detail
