// The monitor's rows for a Qt view: records kept within the bound, 16 bytes
// a row. New records come in batches (once a frame) as inserted rows, the
// oldest leave as removed rows, so a view keeps its selection and place.
// While paused the rows stay as they are and new records wait, within the
// same bound.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QModelIndexList>
#include <optional>
#include <vector>

#include "monitor/find_bytes.h"
#include "monitor/record_format.h"
#include "monitor/record_store.h"

namespace monitor {

class TrafficModel : public QAbstractTableModel {
 public:
  enum Column { TimeColumn, DirectionColumn, HexColumn, TextColumn, ColumnCount };

  explicit TrafficModel(uint64_t boundBytes, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Append(std::vector<Record> records);
  void Clear();
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void SetTimeFormat(TimeFormat format);
  TimeFormat Format() const { return format_; }
  void SetBound(uint64_t boundBytes);
  void SetColours(QColor sent, QColor received, QColor event);

  // Records dropped to keep the bound, shown or waiting.
  uint64_t Dropped() const { return shown_.Dropped() + waiting_.Dropped(); }
  size_t Waiting() const { return waiting_.Size(); }
  size_t RecordCount() const { return shown_.Size(); }

  // The first row of the next record after `row` (wrapping) holding the needle.
  std::optional<int> FindAfter(std::string_view needle, int row) const;
  // The selected rows' part of each record, in order, for the copies.
  std::vector<Record> PiecesOf(QModelIndexList rows) const;

 private:
  void Show(std::vector<Record> records);
  // Drops the oldest shown records, as removed rows, until the bound holds.
  void TrimToBound();

  RecordStore shown_;
  RecordStore waiting_;
  uint64_t bound_;
  bool paused_ = false;
  TimeFormat format_ = TimeFormat::Absolute;
  QColor sent_, received_, event_;
};

}  // namespace monitor
