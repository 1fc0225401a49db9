/*
 * Checks the store's two duties: holding its cost within the bound by dropping the oldest records,
 * and mapping view rows to records while the front moves. Bounds are written as multiples of one
 * record's full cost, its bytes plus the fixed share, so the expected counts follow from simple
 * division.
 */
#include "monitor/record_store.h"

#include <gtest/gtest.h>

#include <string>

namespace monitor {
namespace {

Record Received(size_t size, char fill) {
  Record r;
  r.direction = Direction::Received;
  r.bytes.assign(size, fill);
  return r;
}

constexpr uint64_t kCost = RecordStore::kRecordCost;

TEST(RecordStore, KeepsTheNewestWithinTheBoundAndCountsTheDropped) {
  // Room for exactly three such records: a cost equal to the bound is kept, so the fourth is the
  // first to push one out.
  RecordStore store(3 * (100 + kCost));
  EXPECT_EQ(store.Append(Received(100, 'a')), 0u);
  EXPECT_EQ(store.Append(Received(100, 'b')), 0u);
  EXPECT_EQ(store.Append(Received(100, 'c')), 0u);
  EXPECT_EQ(store.Append(Received(100, 'd')), 1u);
  EXPECT_EQ(store.Size(), 3u);
  EXPECT_EQ(store.At(0).bytes[0], 'b');
  EXPECT_EQ(store.Dropped(), 1u);
  EXPECT_EQ(store.Cost(), 3 * (100 + kCost));

  // One large record pushes several out; the newest stays even above the bound.
  EXPECT_EQ(store.Append(Received(1000, 'e')), 3u);
  EXPECT_EQ(store.Size(), 1u);
  EXPECT_EQ(store.Dropped(), 4u);

  store.Clear();
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.Cost(), 0u);
  // Clearing is not dropping: the count stays at 4.
  EXPECT_EQ(store.Dropped(), 4u);
}

TEST(RecordStore, ManySmallRecordsAreBoundedToo) {
  RecordStore store(100 * (1 + kCost));
  for (int i = 0; i < 1000; ++i) store.Append(Received(1, 'x'));
  EXPECT_EQ(store.Size(), 100u);
  EXPECT_EQ(store.Dropped(), 900u);
}

TEST(RecordStore, LoweringTheBoundDrops) {
  RecordStore store(1 << 20);
  for (int i = 0; i < 10; ++i) store.Append(Received(10, 'x'));
  // Two records of 10 bytes fit, so 8 of 10 would go; asking changes nothing, and SetBound below
  // then drops the same 8.
  EXPECT_EQ(store.ExcessOver(2 * (10 + kCost)), 8u);
  EXPECT_EQ(store.ExcessOver(0), 9u) << "the newest stays";
  EXPECT_EQ(store.SetBound(2 * (10 + kCost)), 8u);
  EXPECT_EQ(store.Size(), 2u);
}

TEST(RecordStore, RowsMapToTheirRecordAcrossDrops) {
  RecordStore store(3 * (40 + kCost));
  store.Append(Received(40, 'a'));  // rows 0..2
  store.Append(Received(1, 'b'));   // row 3
  store.Append(Received(16, 'c'));  // row 4
  EXPECT_EQ(store.RowTotal(), 5u);
  EXPECT_EQ(store.RecordOfRow(0), (std::pair<size_t, size_t>{0, 0}));
  EXPECT_EQ(store.RecordOfRow(2), (std::pair<size_t, size_t>{0, 2}));
  EXPECT_EQ(store.RecordOfRow(3), (std::pair<size_t, size_t>{1, 0}));
  EXPECT_EQ(store.RecordOfRow(4), (std::pair<size_t, size_t>{2, 0}));
  EXPECT_EQ(store.FirstRowOf(2), 4u);

  // Costs 104 + 65 + 80 + 104 = 353 exceed the bound of 312, and dropping 'a' brings them to 249.
  // Then 'b' is row 0, 'c' row 1 and 'd' rows 2 to 4.
  store.Append(Received(40, 'd'));  // drops 'a': rows renumber from 'b'
  EXPECT_EQ(store.At(0).bytes[0], 'b');
  EXPECT_EQ(store.RowTotal(), 5u);
  EXPECT_EQ(store.RecordOfRow(0), (std::pair<size_t, size_t>{0, 0}));
  EXPECT_EQ(store.RecordOfRow(4), (std::pair<size_t, size_t>{2, 2}));
  EXPECT_EQ(store.FirstRowOf(2), 2u);

  const auto taken = store.TakeAll();
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_EQ(store.RowTotal(), 0u);
  // Eight rows have been numbered by now, yet the new record must show as row 0.
  store.Append(Received(1, 'e'));
  EXPECT_EQ(store.RecordOfRow(0), (std::pair<size_t, size_t>{0, 0}));
}

}  // namespace
}  // namespace monitor
