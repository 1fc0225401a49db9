/*
 * Feeds LineErrorAccount a series of cumulative driver counters together with decoded input, and
 * checks how it splits line errors between labels on marked bytes and CE_* bits. One account lives
 * through the steps of a case, so errors counted in one read can be matched to marks in a later
 * one. Reset sets the counters that later reads are compared with.
 */
#include "comm/tty/line_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comm::detail {
namespace {

constexpr auto P = InputItem::kParityError;
constexpr auto F = InputItem::kFramingError;

struct Step {
  LineCounts counts;                // the driver's counters after this read
  int errorMarks;                   // FF 00 c marks the read decoded
  std::vector<std::uint8_t> marks;  // what they should be labelled
  DWORD errors;                     // CE_* bits reported besides the marks
};

struct AccountCase {
  std::string name;
  // When false, no mark can carry a framing error, so it has to come back as CE_FRAME.
  bool marked;
  std::vector<Step> steps;
};

class LineErrorAccountTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(LineErrorAccountTest, LabelsMarksAndReportsTheRest) {
  LineErrorAccount account;
  account.Reset(LineCounts{});
  int n = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(++n);
    // The leading 'a' is ordinary data in front of the range that starts at index 1, and must keep
    // its label.
    std::vector<InputItem> items{{'a', InputItem::kData}};
    for (int i = 0; i < step.errorMarks; ++i) items.push_back({'x', P});
    EXPECT_EQ(account.Account(step.counts, GetParam().marked, items, 1), step.errors);
    std::vector<std::uint8_t> labels;
    for (std::size_t i = 1; i < items.size(); ++i) labels.push_back(items[i].mark);
    EXPECT_EQ(labels, step.marks);
    EXPECT_EQ(items[0].mark, InputItem::kData);
  }
}

// Counters are totals: in OverrunsAreNeverMarked the second step still holds 2 overruns, so only
// the new fourth counter is reported. In CountBeforeItsMark the framing error counted in step one
// labels the mark of step two, although the count no longer moves.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineErrorAccountTest,
    ::testing::Values(
        AccountCase{"UnmarkedFramingIsReported", false, {{{1, 0, 0, 0}, 0, {}, CE_FRAME}}},
        AccountCase{"UnmarkedParityIsNot", false, {{{0, 3, 0, 0}, 0, {}, 0}}},
        AccountCase{"OverrunsAreNeverMarked", true, {{{0, 0, 2, 0}, 0, {}, CE_OVERRUN}, {{0, 0, 2, 1}, 0, {}, CE_RXOVER}}},
        AccountCase{"MarkWithFramingCountIsFraming", true, {{{1, 0, 0, 0}, 1, {F}, 0}}},
        AccountCase{"MarkWithParityCountStaysParity", true, {{{0, 1, 0, 0}, 1, {P}, 0}}},
        AccountCase{"MarkWithoutCountsStaysParity", true, {{{0, 0, 0, 0}, 1, {P}, 0}}},
        AccountCase{"CountBeforeItsMark", true, {{{1, 0, 0, 0}, 0, {}, 0}, {{1, 0, 0, 0}, 1, {F}, 0}}},
        AccountCase{"ParityFirstThenFraming", true, {{{1, 1, 0, 0}, 2, {P, F}, 0}}},
        AccountCase{"MarkedFramingNotReportedTwice", true, {{{2, 0, 0, 0}, 2, {F, F}, 0}}}),
    [](const auto& p) { return p.param.name; });

TEST(LineErrorAccount, ResetForgetsErrorsNotYetMatched) {
  LineErrorAccount account;
  account.Reset(LineCounts{});
  std::vector<InputItem> none;
  // Five framing errors are now waiting for marks. Reset drops them, so the next mark, with the
  // count still at 5, stays a parity error.
  account.Account(LineCounts{5, 0, 0, 0}, true, none, 0);
  account.Reset(LineCounts{5, 0, 0, 0});
  std::vector<InputItem> items{{'x', P}};
  EXPECT_EQ(account.Account(LineCounts{5, 0, 0, 0}, true, items, 0), 0u);
  EXPECT_EQ(items[0].mark, P);
}

}  // namespace
}  // namespace comm::detail
