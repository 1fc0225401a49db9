/*
 * Presents stored records as table rows, working out each cell's text when the view asks for it. A
 * new batch goes to the shown store, or to the waiting store while paused, and resuming moves the
 * waiting records over as one batch. Each change to the shown rows is wrapped in Qt's begin and
 * end calls, whose row ranges must match what the store then does. Row numbers and record numbers
 * differ, since a record can take several rows, so the store translates between them.
 */
#include "monitor/qt/traffic_model.h"

#include <algorithm>
#include <limits>

namespace monitor {

// Each store gets the full bound, so a paused model can hold up to twice that much.
TrafficModel::TrafficModel(uint64_t boundBytes, QObject* parent)
    : QAbstractTableModel(parent), shown_(boundBytes), waiting_(boundBytes), bound_(boundBytes) {}

// A valid parent means a cell, and cells of a flat table have no children. The total is capped
// because Qt counts rows in int.
int TrafficModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(shown_.RowTotal(), std::numeric_limits<int>::max()));
}

int TrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto [recordIndex, row] = shown_.RecordOfRow(static_cast<size_t>(index.row()));
  const Record& record = shown_.At(recordIndex);
  if (role == Qt::ForegroundRole) {
    const QColor& colour = record.direction == Direction::Sent       ? sent_
                           : record.direction == Direction::Received ? received_
                                                                     : event_;
    // A colour not set yet gives an empty value, which leaves the view to its own default.
    return colour.isValid() ? QVariant(colour) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  const ViewRow view = FormatRow(record, row, format_);
  switch (index.column()) {
    case TimeColumn: return QString::fromStdString(view.time);
    case DirectionColumn: return QString::fromStdString(view.direction);
    case HexColumn: return QString::fromStdString(view.hex);
    case TextColumn: return QString::fromStdString(view.text);
  }
  return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case TimeColumn: return tr("Time");
    case DirectionColumn: return tr("Direction");
    case HexColumn: return tr("Hex");
    case TextColumn: return tr("Text");
  }
  return {};
}

void TrafficModel::Append(std::vector<Record> records) {
  if (records.empty()) return;
  if (paused_) {
    // No signal is needed here, as no shown row changes.
    for (Record& record : records) waiting_.Append(std::move(record));
    return;
  }
  Show(std::move(records));
}

// The rows are counted before the records go in, because Qt must hear the range before the data
// changes. With 4 rows present and two records of 32 bytes, the range is 4 to 7. If the store kept
// its bound during the insert, old records would leave unannounced and that range would be wrong.
void TrafficModel::Show(std::vector<Record> records) {
  // In unbounded, then the oldest out: the view hears of both as rows.
  shown_.SetBound(std::numeric_limits<uint64_t>::max());
  const int first = rowCount();
  size_t rows = 0;
  for (const Record& record : records) rows += RowCount(record);
  beginInsertRows({}, first, first + static_cast<int>(rows) - 1);
  for (Record& record : records) shown_.Append(std::move(record));
  endInsertRows();
  TrimToBound();
}

// The excess is a count of the oldest records, so the first row of the record with that number is
// the first to stay. With one record of two rows to drop, rows 0 to 1 are removed. The bound is
// set on both paths, since Show() lifts it beforehand.
void TrafficModel::TrimToBound() {
  const size_t excess = shown_.ExcessOver(bound_);
  if (excess == 0) {
    shown_.SetBound(bound_);
    return;
  }
  beginRemoveRows({}, 0, static_cast<int>(shown_.FirstRowOf(excess)) - 1);
  shown_.SetBound(bound_);
  endRemoveRows();
}

void TrafficModel::Clear() {
  beginResetModel();
  shown_.Clear();
  // Emptied too, or resuming would bring back traffic from before the clear.
  waiting_.Clear();
  endResetModel();
}

void TrafficModel::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused_) return;
  std::deque<Record> waiting = waiting_.TakeAll();
  // The records are moved, not copied, and keep their order.
  Show(std::vector<Record>(std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end())));
}

void TrafficModel::SetTimeFormat(TimeFormat format) {
  if (format == format_) return;
  format_ = format;
  // Only the time column's text changes, so the view need not refresh the rest. Without rows there
  // would be no valid index to name.
  if (rowCount() > 0) emit dataChanged(index(0, TimeColumn), index(rowCount() - 1, TimeColumn), {Qt::DisplayRole});
}

void TrafficModel::SetBound(uint64_t boundBytes) {
  bound_ = boundBytes;
  waiting_.SetBound(boundBytes);
  // Reads the bound set above, so a smaller one drops old records at once, even while paused.
  TrimToBound();
}

void TrafficModel::SetColours(QColor sent, QColor received, QColor event) {
  sent_ = sent;
  received_ = received;
  event_ = event;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

std::optional<int> TrafficModel::FindAfter(std::string_view needle, int row) const {
  if (shown_.Empty()) return std::nullopt;
  // Starts at the record after the one holding the row, so repeated searches move on; a row out of
  // range starts at the first record. From the last of five records this gives 5, and the
  // remainder below turns it into 0. The check for an empty store keeps that division from being
  // by zero.
  const size_t from = row < 0 || row >= rowCount() ? 0 : shown_.RecordOfRow(static_cast<size_t>(row)).first + 1;
  const auto found = FindRecord(shown_, needle, from % shown_.Size());
  if (!found) return std::nullopt;
  return static_cast<int>(shown_.FirstRowOf(*found));
}

// A selection can name the same row once per column and in any order, so the row numbers are
// sorted and made unique first. The pieces carry no times, as the copies don't use them.
std::vector<Record> TrafficModel::PiecesOf(QModelIndexList rows) const {
  std::vector<int> numbers;
  for (const QModelIndex& index : rows)
    if (index.isValid() && index.row() < rowCount()) numbers.push_back(index.row());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  std::vector<Record> pieces;
  size_t lastRecord = std::numeric_limits<size_t>::max();
  // With -2 the next row would be -1, which no row has, so the first row starts a new piece.
  int lastRow = -2;
  for (const int number : numbers) {
    const auto [recordIndex, row] = shown_.RecordOfRow(static_cast<size_t>(number));
    const Record& record = shown_.At(recordIndex);
    const std::string_view all(record.bytes);
    // An event or empty record still has a row, but no bytes for it, and gets an empty piece.
    const std::string_view bytes =
        row * kBytesPerRow < all.size() ? all.substr(row * kBytesPerRow, kBytesPerRow) : std::string_view();
    // Rows next to each other of one record make one piece.
    if (recordIndex == lastRecord && number == lastRow + 1) {
      pieces.back().bytes.append(bytes);
    } else {
      // An event's kind and level come along because the text copy needs them for its words.
      Record piece;
      piece.direction = record.direction;
      piece.event = record.event;
      piece.on = record.on;
      piece.bytes.assign(bytes);
      pieces.push_back(std::move(piece));
    }
    lastRecord = recordIndex;
    lastRow = number;
  }
  return pieces;
}

}  // namespace monitor
