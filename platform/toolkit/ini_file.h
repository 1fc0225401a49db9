// An INI file read and written key by key. Section and key names match
// without regard to ASCII letter case; a missing key gives the caller's
// default; every write replaces the file atomically and keeps every other
// line, comment and section as it was. Inside an update the file is read
// once and replaced at most once, however many keys go through.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

namespace ini {
class Document;
}

class TIniFile {
 public:
  // Touches no file.
  explicit TIniFile(std::string fileName);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;
  // Drops an unfinished update: the file stays as it was.
  ~TIniFile();

  const std::string& FileName() const { return fileName_; }

  // The key's value (at most 2047 characters, blanks around it removed), or
  // the default when the file, the section or the key is missing or the file
  // cannot be read. Never writes.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // Creates the file and the section when missing and replaces only that key.
  // Throws std::system_error when the file cannot be written and
  // std::invalid_argument for a name or value that cannot be stored.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Decimal, or hexadecimal after "0x" or "$"; the default when the key is
  // missing or its text does not convert to a 32-bit integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

  // Reads the file once and keeps it in memory until EndUpdate: the reads
  // and writes in between use that copy, and EndUpdate replaces the file
  // once with every key written. So a failure on the way leaves the file as
  // it was. Where the file exists but cannot be read (or is too large to
  // hold), reads go to the file as outside an update and every write throws
  // the error that reading met. Throws std::logic_error when already updating.
  void BeginUpdate();
  // Replaces the file when a key was written (throws std::system_error when
  // it cannot be written) and ends the update either way.
  void EndUpdate();
  bool Updating() const { return updating_; }

 private:
  std::string fileName_;
  bool updating_ = false;
  bool changed_ = false;
  std::unique_ptr<ini::Document> copy_;  // the file in memory while updating, when it could be read
  std::exception_ptr readError_;         // why it could not
};

}  // namespace toolkit
