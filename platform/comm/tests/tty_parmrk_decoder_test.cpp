#include "tty_parmrk_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comm::detail {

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
  for (const Bytes& r : GetParam().reads) decoder.Decode(r.data(), r.size(), items, 1000);
  EXPECT_EQ(items, GetParam().expected);
  EXPECT_EQ(decoder.HeldCount(), 0u);
}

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

TEST(ParmrkDecoder, StopsAtMaxAndKeepsTheRest) {
  ParmrkDecoder decoder;
  std::vector<InputItem> items;
  const Bytes input{0x01, 0xFF, 0xFF, 0x02, 0xFF};
  decoder.Decode(input.data(), input.size(), items, 2);
  EXPECT_EQ(items, (std::vector<InputItem>{{0x01, D}, {0xFF, D}}));
  EXPECT_EQ(decoder.HeldCount(), 2u);
  const Bytes rest{0x00, 0x00};
  decoder.Decode(rest.data(), rest.size(), items, 10);
  EXPECT_EQ(items, (std::vector<InputItem>{{0x01, D}, {0xFF, D}, {0x02, D}, {0x00, B}}));
  EXPECT_EQ(decoder.HeldCount(), 0u);
}

}  // namespace
}  // namespace comm::detail
