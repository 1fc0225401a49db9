/*
 * Keeps at most one received record open and appends finished ones to the caller's vector.
 * Received extends the open record, while Sent and Event close it before adding their own. Start
 * stamps each record with the time of its first bytes.
 */
#include "monitor/framer.h"

#include <algorithm>
#include <utility>

namespace monitor {

Record Framer::Start(Direction direction, Instant now) {
  // Traffic that comes before an Open event sets the zero point itself.
  if (!openedMono_) openedMono_ = now.monoMicros;
  Record record;
  record.direction = direction;
  record.wallMicros = now.wallMicros;
  record.sinceOpenMicros = now.monoMicros - *openedMono_;
  return record;
}

void Framer::Received(std::string_view bytes, Instant now, std::vector<Record>& out) {
  if (bytes.empty()) return;
  // Must run before lastByteMono_ moves to now, or the measured pause would be 0 and bytes from
  // both sides of a gap would join.
  Tick(now, out);
  lastByteMono_ = now.monoMicros;
  while (!bytes.empty()) {
    if (!pending_) pending_ = Start(Direction::Received, now);
    // Full records are flushed at once, so room is at least 1 and the loop advances. With nothing
    // pending, 5000 bytes give one record of 4096 and leave 904 pending.
    const size_t room = kMaxRecordBytes - pending_->bytes.size();
    pending_->bytes.append(bytes.substr(0, room));
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (pending_->bytes.size() == kMaxRecordBytes) Flush(out);
  }
}

void Framer::Sent(std::string_view bytes, Instant now, std::vector<Record>& out) {
  if (bytes.empty()) return;
  Flush(out);
  Record record = Start(Direction::Sent, now);
  record.bytes.assign(bytes);
  out.push_back(std::move(record));
}

void Framer::Event(LineEvent event, bool on, Instant now, std::vector<Record>& out) {
  Flush(out);
  // An open starts the clock of "since the channel opened" again.
  if (event == LineEvent::Open) openedMono_ = now.monoMicros;
  // Follows the clock reset, so the Open record itself reads 0.
  Record record = Start(Direction::Event, now);
  record.event = event;
  record.on = on;
  out.push_back(std::move(record));
}

void Framer::Tick(Instant now, std::vector<Record>& out) {
  // A pause of exactly the gap still joins.
  if (pending_ && now.monoMicros - lastByteMono_ > gapMicros_) Flush(out);
}

void Framer::Flush(std::vector<Record>& out) {
  if (!pending_) return;
  out.push_back(std::move(*pending_));
  pending_.reset();
}

}  // namespace monitor
