/*
 * Checks that ParmrkDecoder turns the byte stream of a terminal with PARMRK set back into bytes
 * labelled as data, parity error or break. The decoder holds an unfinished mark, or input beyond
 * the caller's limit, until a later call, so most checks cut the stream at awkward places. Fixed
 * cases cover the single marks, and a random round trip through Mark covers their combinations.
 */
#include "comm/tty/parmrk_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace comm::detail {

// Stays outside the unnamed namespace so that the comparison inside std::vector finds it by
// argument-dependent lookup.
bool operator==(const InputItem& a, const InputItem& b) { return a.byte == b.byte && a.mark == b.mark; }

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr auto D = InputItem::kData;
constexpr auto P = InputItem::kParityError;
constexpr auto B = InputItem::kBreak;

struct DecodeCase {
  std::string name;
  std::vector<Bytes> reads;  // what successive read() calls returned
  std::vector<InputItem> expected;
};

class ParmrkDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ParmrkDecoderTest, DecodesAcrossReads) {
  ParmrkDecoder decoder;
  std::vector<InputItem> items;
  // The limit of 1000 is far above what a case yields, so only the cuts between reads matter here.
  for (const Bytes& r : GetParam().reads) decoder.Decode(r.data(), r.size(), items, 1000);
  EXPECT_EQ(items, GetParam().expected);
  EXPECT_EQ(decoder.HeldCount(), 0u);
}

// FF FF is a literal FF, FF 00 00 a break, and FF 00 c an error on byte c. MarksBackToBack
// therefore splits into FF FF, FF 00 00 and FF 00 07.
INSTANTIATE_TEST_SUITE_P(
    Marks, ParmrkDecoderTest,
    ::testing::Values(
        DecodeCase{"PlainBytes", {{0x41, 0x00, 0x42}}, {{0x41, D}, {0x00, D}, {0x42, D}}},
        DecodeCase{"LiteralFF", {{0xFF, 0xFF, 0x41}}, {{0xFF, D}, {0x41, D}}},
        DecodeCase{"ErrorOnByte", {{0x41, 0xFF, 0x00, 0x55}}, {{0x41, D}, {0x55, P}}},
        DecodeCase{"Break", {{0xFF, 0x00, 0x00, 0x41}}, {{0x00, B}, {0x41, D}}},
        DecodeCase{"ErrorOnFF", {{0xFF, 0x00, 0xFF}}, {{0xFF, P}}},
        DecodeCase{"MarksBackToBack", {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x07}},
                   {{0xFF, D}, {0x00, B}, {0x07, P}}},
        DecodeCase{"LiteralFFSplit", {{0x41, 0xFF}, {0xFF, 0x42}}, {{0x41, D}, {0xFF, D}, {0x42, D}}},
        DecodeCase{"BreakSplitAfterFF", {{0xFF}, {0x00, 0x00}}, {{0x00, B}}},
        DecodeCase{"BreakSplitAfter00", {{0xFF, 0x00}, {0x00}}, {{0x00, B}}},
        DecodeCase{"ErrorSplitOverThreeReads", {{0xFF}, {0x00}, {0x33}}, {{0x33, P}}},
        DecodeCase{"EmptyReadKeepsHeldMark", {{0xFF}, {}, {0xFF}}, {{0xFF, D}}},
        // Bytes queued before marking was switched on: FF is data, nothing lost.
        DecodeCase{"StrayFF", {{0xFF, 0x41}}, {{0xFF, D}, {0x41, D}}}),
    [](const auto& p) { return p.param.name; });

// Marks items the way the kernel does with PARMRK.
Bytes Mark(const std::vector<InputItem>& items) {
  Bytes out;
  for (const InputItem& item : items) {
    if (item.mark == B) {
      out.insert(out.end(), {0xFF, 0x00, 0x00});
    } else if (item.mark == P) {
      // A damaged FF is not doubled here: it follows FF 00 as a single byte.
      out.insert(out.end(), {0xFF, 0x00, item.byte});
    } else if (item.byte == 0xFF) {
      out.insert(out.end(), {0xFF, 0xFF});
    } else {
      out.push_back(item.byte);
    }
  }
  return out;
}

TEST(ParmrkDecoder, AnyStreamCutAnywhereDecodesToWhatWasMarked) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::vector<InputItem> sent;
    for (int i = 0; i < 64; ++i) {
      const unsigned kind = random() % 8;
      // FF and 00 often, since they are what marks are made of.
      const std::uint8_t byte = kind < 2 ? 0xFF : kind < 4 ? 0x00 : static_cast<std::uint8_t>(random());
      // An error on a zero byte would be written FF 00 00, the same as a break, so a zero drawn
      // with kind 7 is sent as plain data.
      if (kind == 6) sent.push_back({0, B});
      else if (kind == 7 && byte != 0) sent.push_back({byte, P});
      else sent.push_back({byte, D});
    }
    const Bytes stream = Mark(sent);
    ParmrkDecoder decoder;
    std::vector<InputItem> got;
    for (std::size_t pos = 0; pos < stream.size();) {
      const std::size_t len = std::min<std::size_t>(1 + random() % 5, stream.size() - pos);
      // Up to 5 bytes go in while the limit may be as low as 1 item, so input piles up in the
      // decoder. The calls without input after this loop drain it.
      decoder.Decode(stream.data() + pos, len, got, 1 + random() % 4);
      pos += len;
    }
    while (decoder.HeldCount() > 0 && got.size() < sent.size()) decoder.Decode(nullptr, 0, got, 4);
    ASSERT_EQ(got, sent) << "round " << round;
    EXPECT_EQ(decoder.HeldCount(), 0u);
  }
}

TEST(ParmrkDecoder, StopsAtMaxAndKeepsTheRest) {
  ParmrkDecoder decoder;
  std::vector<InputItem> items;
  const Bytes input{0x01, 0xFF, 0xFF, 0x02, 0xFF};
  decoder.Decode(input.data(), input.size(), items, 2);
  EXPECT_EQ(items, (std::vector<InputItem>{{0x01, D}, {0xFF, D}}));
  // 01 and the pair FF FF fill the limit of 2, leaving 02 and the lone FF. The next 00 00
  // completes that FF to a break.
  EXPECT_EQ(decoder.HeldCount(), 2u);
  const Bytes rest{0x00, 0x00};
  decoder.Decode(rest.data(), rest.size(), items, 10);
  EXPECT_EQ(items, (std::vector<InputItem>{{0x01, D}, {0xFF, D}, {0x02, D}, {0x00, B}}));
  EXPECT_EQ(decoder.HeldCount(), 0u);
}

}  // namespace
}  // namespace comm::detail
