/*
 * Reads and writes single keys of an INI file, straight on disk outside an update and through an
 * ini::Document in memory inside one. Outside, a read streams the file until the answer is
 * settled, and a write loads the text, changes one key and replaces the file. Inside, BeginUpdate
 * fills the copy or stores the read error, the calls in between use it, and EndUpdate writes it
 * back if a key changed.
 */
#include "ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "atomic_file.h"
#include "ini_text.h"
#include "int_text.h"

namespace toolkit {
namespace {

// Streams the file through the finder, stopping as soon as the answer is
// known; an unreadable or odd file reads as empty.
std::optional<std::string> FindInFile(const std::string& path, std::string_view section, std::string_view key) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; the regular-file check below then leaves both
  // unread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  ini::ValueFinder finder(section, key);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[65536];
    while (!finder.Done()) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      finder.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  ::close(fd);
  // A last line without a line feed is judged only here.
  finder.Finish();
  return finder.Result();
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  auto found = copy_ ? copy_->Find(section, key) : FindInFile(fileName_, section, key);
  return found ? std::move(*found) : std::string(defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  ini::CheckWritable(section, key, value);
  if (updating_) {
    // Updating without a copy means that BeginUpdate could not read the file. Throwing before
    // changed_ is set keeps EndUpdate from replacing content that was never seen.
    if (!copy_) std::rethrow_exception(readError_);
    copy_->Set(section, key, value);
    changed_ = true;
    return;
  }
  std::string content;
  ReadWholeFile(fileName_, content);
  ReplaceFileContent(fileName_, ini::WithValue(content, section, key, value));
}

void TIniFile::BeginUpdate() {
  if (updating_) throw std::logic_error("INI file: an update is already open");
  std::string content;
  try {
    ReadWholeFile(fileName_, content);
    copy_ = std::make_unique<ini::Document>(std::move(content));
  } catch (const std::system_error&) {
    readError_ = std::current_exception();
  }
  // Reached with either a copy or a stored error. An exception of another type leaves before this
  // line, so no update is open then.
  updating_ = true;
  changed_ = false;
}

void TIniFile::EndUpdate() {
  // The members are reset before the file is replaced, so the update is over even if that throws.
  // With no update open, changed is false and nothing is written.
  const std::unique_ptr<ini::Document> copy = std::move(copy_);
  const bool changed = updating_ && changed_;
  updating_ = changed_ = false;
  readError_ = nullptr;
  if (changed) ReplaceFileContent(fileName_, copy->Text());
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  // ParseInt32 takes "0x" as hexadecimal too, and a missing key reads as the
  // empty text, which does not convert.
  return ParseInt32(ReadString(section, key, "")).value_or(defaultValue);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace toolkit
