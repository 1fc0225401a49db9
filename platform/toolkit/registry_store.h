// A hierarchical key/value store in the manner of a system registry, kept in
// a folder tree under a root folder the caller chooses: the root-key name
// ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE") is the first folder level, each
// key a folder below it, and a key's typed values (text and 32-bit integer)
// live in one file in its folder. Key and value names match without regard
// to ASCII letter case, as registry names do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

enum class TRootKey { CurrentUser, LocalMachine };

const char* RootKeyName(TRootKey key);

class TRegistry {
 public:
  // Root key HKEY_CURRENT_USER, no key open; touches no file.
  explicit TRegistry(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry() = default;

  TRootKey RootKey() const { return rootKey_; }
  // Closes the open key, as a key belongs to its root.
  void SetRootKey(TRootKey key);

  // Opens the key at `path` ("\"-separated, relative to the root key),
  // creating missing keys when allowed. A path that could leave the tree
  // (".", "..", "/", empty components) is refused. Returns whether a key is open.
  bool OpenKey(std::string_view path, bool canCreate);
  void CloseKey() { keyFolder_.clear(); }
  bool HasOpenKey() const { return !keyFolder_.empty(); }
  // The open key's folder (empty when none is open).
  const std::string& KeyFolder() const { return keyFolder_; }

  // Each throws std::runtime_error when no key is open or the value cannot be stored.
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, int32_t value);

  // A missing or empty value, or no open key, reads as the empty text; a
  // value that is not text throws std::runtime_error. The text ends at its
  // first NUL byte.
  std::string ReadString(std::string_view name) const;
  // A missing value, no open key or a value that is not an integer throws
  // std::runtime_error.
  int32_t ReadInteger(std::string_view name) const;
  bool ValueExists(std::string_view name) const;

 private:
  std::string rootFolder_;
  TRootKey rootKey_ = TRootKey::CurrentUser;
  std::string keyFolder_;
};

}  // namespace toolkit
