#include "verdict/bootstrap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

// Rounds of a figure near `centre`, each off by up to `spread` (0.2 is
// +-20%), the same for a given seed.
std::vector<double> Rounds(double centre, double spread, std::uint64_t seed, int count = 15) {
  std::mt19937_64 random(seed);
  std::vector<double> values;
  for (int k = 0; k < count; ++k) {
    const double unit = static_cast<double>(random() >> 11) / static_cast<double>(1ull << 53);
    values.push_back(centre * (1 + spread * (2 * unit - 1)));
  }
  return values;
}

// Each of `base`'s rounds times `factor`, with a noise of its own.
std::vector<double> Scaled(const std::vector<double>& base, double factor, double spread, std::uint64_t seed) {
  std::vector<double> noise = Rounds(1, spread, seed, static_cast<int>(base.size()));
  for (std::size_t k = 0; k < base.size(); ++k) noise[k] *= base[k] * factor;
  return noise;
}

struct Case {
  std::string name;
  std::vector<double> ours, other;
  bool lowerIsBetter;
  std::string verdict;
};

TEST(PairedBootstrap, VerdictsFromShiftedAndEqualRounds) {
  // The machine's drift, which moves both sides of a round together.
  const std::vector<double> drift = Rounds(40, 0.25, 1);
  std::vector<double> oneSlowRound = drift;
  oneSlowRound[7] *= 3;
  const std::vector<Case> cases = {
      {"the same rounds", drift, drift, true, "level"},
      {"equal sides, each round its own noise", Scaled(drift, 1, 0.03, 2), Scaled(drift, 1, 0.03, 3), true, "level"},
      {"equal sides drawn apart", Rounds(40, 0.2, 4), Rounds(40, 0.2, 5), true, "level"},
      {"one slow round of fifteen", oneSlowRound, drift, true, "level"},
      {"20% faster", Scaled(drift, 0.8, 0.03, 6), drift, true, "ahead"},
      {"25% slower", Scaled(drift, 1.25, 0.03, 7), drift, true, "behind"},
      // Within the drift of the rounds, seen only because rounds pair up.
      {"3% faster under a 25% drift", Scaled(drift, 0.97, 0.01, 8), drift, true, "ahead"},
      {"a rate 20% higher", Scaled(drift, 1.2, 0.03, 9), drift, false, "ahead"},
      {"a rate 20% lower", Scaled(drift, 0.8, 0.03, 10), drift, false, "behind"},
  };
  for (const Case& c : cases) {
    const Interval ratio = PairedMedianRatio(c.ours, c.other);
    EXPECT_EQ(VerdictText(ratio, c.lowerIsBetter), c.verdict)
        << c.name << ": " << ratio.median << " [" << ratio.low << ", " << ratio.high << "]";
    EXPECT_LE(ratio.low, ratio.median) << c.name;
    EXPECT_GE(ratio.high, ratio.median) << c.name;
  }
}

TEST(PairedBootstrap, SameRoundsGiveTheSameInterval) {
  const std::vector<double> ours = Rounds(40, 0.2, 11), other = Rounds(40, 0.2, 12);
  const Interval first = PairedMedianRatio(ours, other), second = PairedMedianRatio(ours, other);
  EXPECT_EQ(first.low, second.low);
  EXPECT_EQ(first.high, second.high);
  EXPECT_EQ(first.median, second.median);
}

TEST(PairedBootstrap, NarrowsWithMoreRounds) {
  const Interval few = BootstrapMedian(Rounds(1, 0.2, 13, 5));
  const Interval many = BootstrapMedian(Rounds(1, 0.2, 13, 60));
  EXPECT_LT(many.HalfWidth(), few.HalfWidth());
  EXPECT_LT(many.HalfWidth(), 0.05);
}

TEST(PairedBootstrap, MedianAndPairing) {
  EXPECT_EQ(BootstrapMedian({3, 1, 2}).median, 2);
  EXPECT_EQ(BootstrapMedian({4, 1, 3, 2}).median, 2.5);
  // Pairs beyond the shorter list, and pairs without a figure, are left out.
  const Interval ratio = PairedMedianRatio({2, 4, -1, 8}, {1, 2, 5});
  EXPECT_EQ(ratio.median, 2);
  EXPECT_EQ(ratio.low, 2);
  EXPECT_EQ(ratio.high, 2);
  const Interval none = PairedMedianRatio({}, {1, 2});
  EXPECT_EQ(none.median, 0);
  EXPECT_EQ(none.HalfWidth(), 0);
}

TEST(PairedBootstrap, AgainstALimit) {
  const Interval ratio{1.08, 1.05, 1.12};
  EXPECT_EQ(Against(ratio, 1.15), Side::kBelow);
  EXPECT_EQ(Against(ratio, 1.10), Side::kHolds);
  EXPECT_EQ(Against(ratio, 1.00), Side::kAbove);
}

}  // namespace
}  // namespace bench
