// An INI file read and written key by key. Section and key names match
// without regard to ASCII letter case; a missing key gives the caller's
// default; every write replaces the file atomically and keeps every other
// line, comment and section as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

class TIniFile {
 public:
  // Touches no file.
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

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

 private:
  std::string fileName_;
};

}  // namespace toolkit
