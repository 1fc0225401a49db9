// The receive rules taken in runs must give what they give byte by byte:
// same bytes, events, errors and flow, whether the bytes land in the queue
// or straight in a waiting read's buffer.
#include "comm/core/receive_queue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace comm::detail {
namespace {

struct RulesCase {
  std::string name;
  DWORD flags;
  char evtChar;
  bool discard;
};

class ReceiveRulesTest : public ::testing::TestWithParam<RulesCase> {};

std::vector<InputItem> MixedInput(std::size_t count) {
  std::mt19937 random(7);
  std::vector<InputItem> items(count);
  for (auto& item : items) {
    const unsigned r = random() % 100;
    item.byte = static_cast<std::uint8_t>(random());
    if (r < 3) item.byte = 0;
    else if (r < 5) item.byte = 17;  // XON
    else if (r < 7) item.byte = 19;  // XOFF
    else if (r < 9) item.byte = '!';
    if (r == 50) item.mark = InputItem::kParityError;
    if (r == 51) item.mark = InputItem::kFramingError;
    if (r == 52) item = InputItem{0, InputItem::kBreak};
  }
  return items;
}

std::vector<std::uint8_t> TakeAll(ReceiveQueue& queue) {
  std::vector<std::uint8_t> bytes(queue.Size());
  queue.Take(bytes.data(), bytes.size());
  return bytes;
}

DCB RulesDcb(const RulesCase& c) {
  DCB dcb;
  dcb.Flags = DCB_fBinary | c.flags;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  dcb.ErrorChar = '?';
  dcb.EvtChar = c.evtChar;
  return dcb;
}

// Feeds `input` in uneven slices, as reads of the driver deliver them, through
// `acceptSlice(queue, at, n, outcome, direct, room)`, with no, some and ample
// room in a waiting reader, and compares with the items taken one by one.
template <typename AcceptSlice>
void ExpectWhatSingleItemsGive(const std::vector<InputItem>& input, const DCB& dcb, bool discard,
                               AcceptSlice acceptSlice) {
  ReceiveQueue single;
  single.Resize(1 << 20);
  ReceiveOutcome one;
  for (const InputItem& item : input) single.Accept(item, dcb, discard, one);
  const std::vector<std::uint8_t> expected = TakeAll(single);

  for (const std::size_t directRoom : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
    ReceiveQueue bulk;
    bulk.Resize(1 << 20);
    ReceiveOutcome runs;
    std::vector<std::uint8_t> reader(directRoom);
    std::size_t straight = 0;
    for (std::size_t at = 0, slice = 1; at < input.size(); at += slice, slice = slice * 3 % 997 + 1) {
      const std::size_t n = std::min(slice, input.size() - at);
      straight += acceptSlice(bulk, at, n, runs, bulk.Size() == 0 ? reader.data() + straight : nullptr,
                              directRoom - straight);
    }
    std::vector<std::uint8_t> got(reader.begin(), reader.begin() + static_cast<std::ptrdiff_t>(straight));
    const std::vector<std::uint8_t> queued = TakeAll(bulk);
    got.insert(got.end(), queued.begin(), queued.end());
    EXPECT_EQ(got, expected) << "direct room " << directRoom;
    EXPECT_EQ(runs.events & ~EV_RX80FULL, one.events & ~EV_RX80FULL) << "direct room " << directRoom;
    EXPECT_EQ(runs.errors, one.errors);
    EXPECT_EQ(runs.outputFlow, one.outputFlow);
  }
}

TEST_P(ReceiveRulesTest, RunsGiveWhatSingleBytesGiveInQueueAndStraightToAReader) {
  const DCB dcb = RulesDcb(GetParam());
  const std::vector<InputItem> input = MixedInput(5000);
  ExpectWhatSingleItemsGive(input, dcb, GetParam().discard,
                            [&](ReceiveQueue& q, std::size_t at, std::size_t n, ReceiveOutcome& o,
                                std::uint8_t* direct, std::size_t room) {
                              return q.Accept(input.data() + at, n, dcb, GetParam().discard, o, direct, room);
                            });
}

// Input that cannot carry marks is taken as plain bytes.
TEST_P(ReceiveRulesTest, PlainBytesGiveWhatUnmarkedItemsGive) {
  const DCB dcb = RulesDcb(GetParam());
  std::vector<InputItem> input = MixedInput(5000);
  std::vector<std::uint8_t> bytes;
  for (InputItem& item : input) {
    item.mark = InputItem::kData;
    bytes.push_back(item.byte);
  }
  ExpectWhatSingleItemsGive(input, dcb, GetParam().discard,
                            [&](ReceiveQueue& q, std::size_t at, std::size_t n, ReceiveOutcome& o,
                                std::uint8_t* direct, std::size_t room) {
                              return q.Accept(bytes.data() + at, n, dcb, GetParam().discard, o, direct, room);
                            });
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReceiveRulesTest,
    ::testing::Values(RulesCase{"Plain", 0, 0, false},
                      RulesCase{"DiscardNulAndEventChar", DCB_fNull, '!', false},
                      RulesCase{"OutputXonXoff", DCB_fOutX, '!', false},
                      RulesCase{"ParityWithErrorChar", DCB_fParity | DCB_fErrorChar, 0, false},
                      RulesCase{"EverythingAtOnce", DCB_fNull | DCB_fOutX | DCB_fParity | DCB_fErrorChar, '!', false},
                      RulesCase{"DsrDiscard", DCB_fParity, '!', true}),
    [](const auto& p) { return p.param.name; });

TEST(ReceiveQueueTest, EightyPercentIsRaisedOnceAsARunCrossesIt) {
  DCB dcb;
  dcb.Flags = DCB_fBinary;
  std::vector<InputItem> items(70, InputItem{'a', InputItem::kData});
  ReceiveQueue queue;
  queue.Resize(100);
  ReceiveOutcome below;
  queue.Accept(items.data(), 70, dcb, false, below);
  EXPECT_EQ(below.events, DWORD{EV_RXCHAR});
  ReceiveOutcome across;
  queue.Accept(items.data(), 20, dcb, false, across);
  EXPECT_EQ(across.events, DWORD{EV_RXCHAR | EV_RX80FULL});
  ReceiveOutcome above;
  queue.Accept(items.data(), 5, dcb, false, above);
  EXPECT_EQ(above.events, DWORD{EV_RXCHAR});
}

// Bytes taken from the front and bytes entering behind them, across the
// moves that keep the queue one block, and a queue made smaller than what it
// holds: nothing lost, nothing reordered.
TEST(ReceiveQueueTest, KeepsOrderAsTheFrontIsTakenAndTheRestMovesDown) {
  DCB dcb;
  dcb.Flags = DCB_fBinary;
  dcb.EvtChar = '!';
  ReceiveQueue queue;
  queue.Resize(8);
  std::string expected;
  char next = 'a';
  auto accept = [&](std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += next++;
    expected += bytes;
    ReceiveOutcome outcome;
    queue.Accept(reinterpret_cast<const std::uint8_t*>(bytes.data()), n, dcb, false, outcome);
  };
  auto take = [&](std::size_t n) {
    std::string got(n, '\0');
    got.resize(queue.Take(reinterpret_cast<std::uint8_t*>(got.data()), n));
    EXPECT_EQ(got, expected.substr(0, got.size()));
    expected.erase(0, got.size());
  };
  accept(6);
  take(4);
  accept(5);  // more than the block has behind its end
  take(3);
  queue.Resize(2);
  accept(7);  // beyond a size made smaller
  EXPECT_EQ(queue.Size(), expected.size());
  EXPECT_EQ(queue.Room(), 0u);
  take(100);
  EXPECT_EQ(queue.Size(), 0u);
  accept(2);
  take(2);
}

}  // namespace
}  // namespace comm::detail
