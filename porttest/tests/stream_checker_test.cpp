// The checker against streams damaged by hand: each fault is found at its
// exact offset and the stream picks up again after it.
#include <gtest/gtest.h>

#include <vector>

#include "pattern.h"
#include "stream_checker.h"

namespace porttest {
namespace {

// Damaged and the checkers must share this seed, or every stream would look wrong from its first
// byte.
constexpr std::uint64_t kSeed = 0x5EED;

// One row of the table. Rows are filled by position, so the order of the fields matters: name,
// drop, flip, add, cutTail, want.
struct Damage {
  const char* name;
  std::vector<std::uint64_t> drop, flip, add;  // offsets in the sent stream
  std::uint64_t cutTail = 0;                    // bytes never delivered at the end
  StreamFaults want;
};

// Builds the received stream from the pattern, byte by byte. Offsets are those of the sent stream,
// so one fault never moves the next: dropping 4321 out of 10000 leaves 9999 bytes. cutTail must
// not exceed size, as the unsigned difference would wrap.
std::vector<std::uint8_t> Damaged(const Damage& d, std::uint64_t size) {
  auto has = [](const std::vector<std::uint64_t>& v, std::uint64_t at) {
    return std::find(v.begin(), v.end(), at) != v.end();
  };
  std::vector<std::uint8_t> out;
  for (std::uint64_t i = 0; i < size - d.cutTail; ++i) {
    const std::uint8_t byte = PatternByte(kSeed, i);
    // The XOR makes the added byte differ from the one it precedes. Two equal bytes in a row would
    // leave open which of them was added, and so at which offset.
    if (has(d.add, i)) out.push_back(byte ^ 0x21);
    if (has(d.drop, i)) continue;
    // One inverted bit is enough to make a byte wrong; the relay, by contrast, inverts all eight.
    out.push_back(has(d.flip, i) ? static_cast<std::uint8_t>(byte ^ 0x01) : byte);
  }
  return out;
}

// Takes each count next to its first offset, which reads better in the table, and puts them in the
// order of StreamFaults: three counts, then three offsets. An empty {} is no offset at all, which
// differs from offset 0.
StreamFaults Faults(std::uint64_t missing, std::optional<std::uint64_t> firstMissing, std::uint64_t wrong,
                    std::optional<std::uint64_t> firstWrong, std::uint64_t extra,
                    std::optional<std::uint64_t> firstExtra) {
  return {missing, wrong, extra, firstMissing, firstWrong, firstExtra};
}

class StreamCheckerDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(StreamCheckerDamage, FindsEachFaultAtItsOffset) {
  const Damage& d = GetParam();
  constexpr std::uint64_t kSize = 10000;
  const auto received = Damaged(d, kSize);
  // Fed in uneven pieces, as a port hands bytes on.
  StreamChecker checker(kSeed, 0xFF);
  // Pieces run from 1 to 37 bytes (1, 2, 4, 8, 16, 32, then 27), so faults fall at different
  // places within a piece. The min keeps the last piece inside the buffer.
  for (std::size_t at = 0; at < received.size();) {
    const std::size_t n = std::min<std::size_t>(received.size() - at, 1 + (at % 37));
    checker.Feed(received.data() + at, n);
    at += n;
  }
  // The checker needs the sent size to notice a lost tail: in tail_lost 9750 bytes arrive, and
  // only the 10000 given here shows that 250 are missing from 9750 on.
  checker.Finish(kSize);
  const StreamFaults& got = checker.Faults();
  EXPECT_EQ(got.missing, d.want.missing);
  EXPECT_EQ(got.firstMissing, d.want.firstMissing);
  EXPECT_EQ(got.wrong, d.want.wrong);
  EXPECT_EQ(got.firstWrong, d.want.firstWrong);
  EXPECT_EQ(got.extra, d.want.extra);
  EXPECT_EQ(got.firstExtra, d.want.firstExtra);
  // Received counts what came in, extra bytes included: 10001 for "add", 9999 for "drop".
  EXPECT_EQ(checker.Received(), received.size());
}

// Separate faults of one kind add up, but only the first offset is kept: many_drops gives 3
// missing, first at 10. The row's name becomes the test's name, so it has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamCheckerDamage,
    ::testing::Values(Damage{"clean", {}, {}, {}, 0, {}},
                      Damage{"drop", {4321}, {}, {}, 0, Faults(1, 4321, 0, {}, 0, {})},
                      Damage{"drop_first", {0}, {}, {}, 0, Faults(1, 0, 0, {}, 0, {})},
                      Damage{"drop_run", {100, 101, 102}, {}, {}, 0, Faults(3, 100, 0, {}, 0, {})},
                      Damage{"flip", {}, {777}, {}, 0, Faults(0, {}, 1, 777, 0, {})},
                      Damage{"flip_last", {}, {9999}, {}, 0, Faults(0, {}, 1, 9999, 0, {})},
                      Damage{"add", {}, {}, {5000}, 0, Faults(0, {}, 0, {}, 1, 5000)},
                      Damage{"tail_lost", {}, {}, {}, 250, Faults(250, 9750, 0, {}, 0, {})},
                      Damage{"one_of_each", {3000}, {1000}, {2000}, 0, Faults(1, 3000, 1, 1000, 1, 2000)},
                      Damage{"many_drops", {10, 500, 9000}, {}, {}, 0, Faults(3, 10, 0, {}, 0, {})}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StreamChecker, BytesAfterTheSentStreamAreExtra) {
  StreamChecker checker(kSeed, 0xFF);
  std::vector<std::uint8_t> bytes(100);
  FillPattern(kSeed, 0, bytes.data(), bytes.size());
  bytes.push_back(0);
  bytes.push_back(1);
  checker.Feed(bytes.data(), bytes.size());
  // The stream ended at 100, so the two bytes behind it are extra, the first at offset 100,
  // whatever their values.
  checker.Finish(100);
  EXPECT_EQ(checker.Faults().extra, 2u);
  EXPECT_EQ(checker.Faults().firstExtra, 100u);
  EXPECT_EQ(checker.Faults().missing, 0u);
}

TEST(StreamChecker, SevenDataBitsCompareWhatTheLineCarries) {
  std::vector<std::uint8_t> bytes(4096);
  // Pattern and checker take the same mask of seven bits; with 0xFF on one side only, bytes with
  // the top bit set would count as wrong.
  FillPattern(kSeed, 0, bytes.data(), bytes.size(), 0x7F);
  StreamChecker checker(kSeed, 0x7F);
  checker.Feed(bytes.data(), bytes.size());
  checker.Finish(bytes.size());
  EXPECT_TRUE(checker.Faults().Clean());
}

TEST(Pattern, CoversEveryByteValueAndFollowsItsSeed) {
  std::vector<bool> seen(256);
  // 8192 bytes give each of the 256 values about 32 chances to appear.
  for (std::uint64_t i = 0; i < 8192; ++i) seen[PatternByte(kSeed, i)] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  int same = 0;
  for (std::uint64_t i = 0; i < 1024; ++i) same += PatternByte(kSeed, i) == PatternByte(kSeed + 1, i);
  // Two unrelated streams agree by chance in about one byte of 256, here 4 of 1024, so 32 leaves
  // ample room.
  EXPECT_LT(same, 32);  // another seed, another stream
}

}  // namespace
}  // namespace porttest
