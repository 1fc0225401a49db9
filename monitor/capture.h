// A capture of a channel's traffic to a file, in one of two formats: a text
// log (one record a line, the view's columns) or the received bytes alone,
// exactly as they arrived, for a raw capture that a timestamp would spoil.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "monitor/record.h"
#include "monitor/record_format.h"
#include "toolkit/background_file_writer.h"

namespace monitor {

enum class CaptureFormat { TextLog, RawReceived };

class Capture {
 public:
  using Failure = toolkit::BackgroundFileWriter::Failure;

  // Creates or empties the file; throws std::system_error naming it.
  Capture(std::string fileName, CaptureFormat format, TimeFormat timeFormat);

  // Bytes as they arrive: a raw capture writes them, a text log waits for
  // their record.
  void TakeReceived(std::string_view bytes);
  // A completed record: a text log writes its line.
  void TakeRecord(const Record& record);

  std::optional<Failure> Failed() const { return writer_.Failed(); }
  // Writes out what waits and closes the file.
  std::optional<Failure> Stop() { return writer_.Stop(); }
  uint64_t BytesWritten() const { return writer_.BytesWritten(); }
  CaptureFormat Format() const { return format_; }
  const std::string& FileName() const { return writer_.FileName(); }

 private:
  CaptureFormat format_;
  TimeFormat timeFormat_;
  toolkit::BackgroundFileWriter writer_;
};

}  // namespace monitor
