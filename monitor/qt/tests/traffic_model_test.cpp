/*
 * Checks the model without a view, by its row signals and its data. Records are built by hand with
 * sizes that make the row numbers easy to work out: 16 bytes fill a row. The cases cover the
 * bound, the pause and the pieces made for copying.
 */
#include "monitor/qt/traffic_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace monitor {
namespace {

// The times stay at zero, as no test here looks at them.
Record Received(size_t size, char fill = 'x') {
  Record r;
  r.direction = Direction::Received;
  r.bytes.assign(size, fill);
  return r;
}

TEST(TrafficModel, BatchesComeAsInsertedRowsAndTheOldestLeaveAsRemovedRows) {
  // What one 32-byte record counts against the bound, its fixed overhead included; the model below
  // has room for exactly three.
  const uint64_t cost = 32 + RecordStore::kRecordCost;
  TrafficModel model(3 * cost);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  model.Append({Received(32, 'a'), Received(32, 'b')});  // two rows each
  // One signal for the whole batch. Arguments 1 and 2 are the first and last row, both inclusive.
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  EXPECT_EQ(model.rowCount(), 4);

  // The fourth record goes over the bound: eight rows for a moment, then the two of record 'a'
  // leave and six remain.
  model.Append({Received(32, 'c'), Received(32, 'd')});
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 0);
  EXPECT_EQ(removed[0][2].toInt(), 1) << "the rows of the one record dropped";
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.Dropped(), 1u);
  EXPECT_EQ(model.data(model.index(0, TrafficModel::TextColumn), Qt::DisplayRole).toString(), QString(16, 'b'));
}

TEST(TrafficModel, PausedRowsStayWhileNewRecordsWaitWithinTheBound) {
  TrafficModel model(1 << 20);
  model.Append({Received(1)});
  model.SetPaused(true);
  model.Append({Received(1), Received(1)});
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.Waiting(), 2u);
  model.SetPaused(false);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.Waiting(), 0u);
}

TEST(TrafficModel, SelectedRowsOfOneRecordCopyAsOnePiece) {
  TrafficModel model(1 << 20);
  std::string bytes;
  // Forty different bytes make rows of 16, 16 and 8, so a slice taken from the wrong place would
  // show.
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>('0' + i);
  Record r = Received(0);
  r.bytes = bytes;
  model.Append({r, Received(2, 'z')});
  // Given out of order on purpose: rows 1 and 2 must still join as bytes 16 to 39, ahead of row 3
  // from the second record.
  const auto pieces = model.PiecesOf({model.index(3, 0), model.index(1, 0), model.index(2, 0)});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].bytes, bytes.substr(16));
  EXPECT_EQ(pieces[1].bytes, "zz");
}

}  // namespace
}  // namespace monitor
