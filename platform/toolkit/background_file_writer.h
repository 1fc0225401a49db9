// Writes whole records to a file on a thread of its own, so that a slow
// disk never holds up the caller. The queue is bounded: a caller waits for
// room rather than lose a byte. A failing write stops the writer; the file
// is then cut back to the last whole record, so it never ends in a torn one.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace toolkit {

class BackgroundFileWriter {
 public:
  // Why a writer stopped, and what the file then holds.
  struct Failure {
    std::string fileName;
    int error = 0;              // errno
    uint64_t bytesWritten = 0;  // the file's length: whole records only
    // "Capture to <file> stopped: <reason>; <n> bytes written."
    std::string Message() const;
    bool operator==(const Failure&) const = default;
  };

  // The system's write, replaceable so that a test can make it fail.
  using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

  // Creates or empties the file. Throws std::system_error when it cannot be
  // opened (the error names the file).
  explicit BackgroundFileWriter(std::string fileName, size_t queueBytes = 8u << 20, WriteFunction write = {});
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;
  // Stops as Stop does.
  ~BackgroundFileWriter();

  // Queues one whole record, waiting while the queue is full. False once the
  // writer has failed or stopped: the record is not written.
  bool Write(std::string record);
  // Writes out everything queued, flushes and closes the file. Returns the
  // failure that stopped the writer, if any. Later calls return the same.
  std::optional<Failure> Stop();
  // The failure, as soon as the writer has met it (polled by the UI).
  std::optional<Failure> Failed() const;
  uint64_t BytesWritten() const;
  const std::string& FileName() const { return fileName_; }

 private:
  void Run();
  // Writes a batch; returns errno, 0 when all of it went through.
  int WriteBatch(const std::deque<std::string>& batch);

  const std::string fileName_;
  const size_t queueBytes_;
  WriteFunction write_;
  int fd_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // the writer thread: records or stop
  std::condition_variable room_;   // callers: room in the queue, or failure
  std::deque<std::string> queue_;
  size_t queued_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
  uint64_t written_ = 0;
  std::optional<Failure> failure_;
  std::thread thread_;
};

}  // namespace toolkit
