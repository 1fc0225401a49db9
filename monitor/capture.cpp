/*
 * Routes the two feeds of a capture to one background writer: each Take method writes under its
 * own format alone, so a caller can pass both feeds without asking which format was chosen.
 */
#include "monitor/capture.h"

#include <utility>

namespace monitor {

Capture::Capture(std::string fileName, CaptureFormat format, TimeFormat timeFormat)
    : format_(format), timeFormat_(timeFormat), writer_(std::move(fileName)) {}

void Capture::TakeReceived(std::string_view bytes) {
  if (format_ == CaptureFormat::RawReceived) writer_.Write(std::string(bytes));
}

void Capture::TakeRecord(const Record& record) {
  if (format_ == CaptureFormat::TextLog) writer_.Write(LogLine(record, timeFormat_) + "\n");
}

}  // namespace monitor
