/*
 * Moves records from callers to a file through one writer thread. Write adds to the queue under
 * the mutex, Run swaps the whole queue out and lets WriteBatch write it with the mutex released,
 * and Stop lets the rest drain before it joins the thread and closes the file. The first failure
 * is kept in failure_, ends the thread and makes later writes return false.
 */
#include "background_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace toolkit {

std::string BackgroundFileWriter::Failure::Message() const {
  return "Capture to " + fileName + " stopped: " + std::strerror(error) + "; " + std::to_string(bytesWritten) +
         " bytes written.";
}

BackgroundFileWriter::BackgroundFileWriter(std::string fileName, size_t queueBytes, WriteFunction write)
    : fileName_(std::move(fileName)), queueBytes_(queueBytes), write_(std::move(write)) {
  if (!write_) write_ = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
  fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), fileName_);
  thread_ = std::thread([this] { Run(); });
}

BackgroundFileWriter::~BackgroundFileWriter() { Stop(); }

bool BackgroundFileWriter::Write(std::string record) {
  if (record.empty()) return true;
  std::unique_lock lock(mutex_);
  // A record larger than the queue goes in alone.
  room_.wait(lock, [&] { return stopping_ || failure_ || queued_ == 0 || queued_ + record.size() <= queueBytes_; });
  if (stopping_ || failure_) return false;
  queued_ += record.size();
  queue_.push_back(std::move(record));
  wake_.notify_one();
  return true;
}

void BackgroundFileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping with nothing left
    std::deque<std::string> batch;
    batch.swap(queue_);
    lock.unlock();
    const int error = WriteBatch(batch);
    lock.lock();
    // Until here queued_ still counted the batch being written, so the limit covers both; now only
    // records that came in meanwhile count. With 6 bytes in the batch and 2 added since, it drops
    // from 8 to 2.
    queued_ = 0;
    for (const std::string& record : queue_) queued_ += record.size();
    if (error != 0) {
      failure_ = Failure{fileName_, error, written_};
      // Records queued behind the failed batch are discarded, and waiting callers wake to get
      // false.
      queue_.clear();
      queued_ = 0;
      room_.notify_all();
      return;
    }
    room_.notify_all();
  }
}

int BackgroundFileWriter::WriteBatch(const std::deque<std::string>& batch) {
  std::string data;
  size_t size = 0;
  for (const std::string& record : batch) size += record.size();
  data.reserve(size);
  for (const std::string& record : batch) data += record;

  size_t done = 0;
  int error = 0;
  while (done < data.size()) {
    const ssize_t n = write_(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A write that takes nothing could repeat forever, so it counts as an I/O error.
    if (n == 0) {
      error = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }

  // Count the whole records that went through; cut a torn one off the file.
  size_t whole = 0;
  // Three records of 10 bytes with done at 25 give whole 20: the file is cut back by 5 bytes and
  // written_ grows by 20.
  for (const std::string& record : batch) {
    if (whole + record.size() > done) break;
    whole += record.size();
  }
  if (whole != done && ::ftruncate(fd_, static_cast<off_t>(written_ + whole)) != 0 && error == 0) error = errno;
  if (whole != done) ::lseek(fd_, static_cast<off_t>(written_ + whole), SEEK_SET);
  std::lock_guard lock(mutex_);
  written_ += whole;
  return error;
}

std::optional<BackgroundFileWriter::Failure> BackgroundFileWriter::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return failure_;
    stopping_ = true;
    wake_.notify_one();
    room_.notify_all();
  }
  // Joined without the mutex, which Run needs to finish.
  thread_.join();
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // EINVAL means the file cannot be synced, as with a pipe, and is no failure; an earlier failure
  // is kept over a later one.
  if (::fsync(fd_) != 0 && !failure_ && errno != EINVAL) failure_ = Failure{fileName_, errno, written_};
  if (::close(fd_) != 0 && !failure_ && errno != EINTR) failure_ = Failure{fileName_, errno, written_};
  fd_ = -1;
  return failure_;
}

std::optional<BackgroundFileWriter::Failure> BackgroundFileWriter::Failed() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

uint64_t BackgroundFileWriter::BytesWritten() const {
  std::lock_guard lock(mutex_);
  return written_;
}

}  // namespace toolkit
