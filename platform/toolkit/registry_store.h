// A hierarchical key/value store in the manner of a system registry, kept in
// a folder tree under a root folder the caller chooses: the root-key name
// ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE") is the first folder level, each
// key a folder below it, and a key's typed values (text and 32-bit integer)
// live in one file in its folder. Key and value names match without regard
// to ASCII letter case, as registry names do. Inside an update each key's
// file is read once and replaced at most once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

namespace registry {
enum class ValueType;
struct KeyCopies;
struct Value;
}

enum class TRootKey { CurrentUser, LocalMachine };

const char* RootKeyName(TRootKey key);

class TRegistry {
 public:
  // Root key HKEY_CURRENT_USER, no key open; touches no file.
  explicit TRegistry(std::string rootFolder);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  // Drops an unfinished update: no key's file changes.
  ~TRegistry();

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

  // Holds the values of every key used until EndUpdate: a key's file is read
  // once, on the key's first use, the reads and writes in between use that
  // copy, and EndUpdate replaces the file of each key written to once. So a
  // failure on the way stores nothing. Throws std::logic_error when already
  // updating.
  void BeginUpdate();
  // Stores what was written (throws std::system_error when a key's file
  // cannot be written) and ends the update either way.
  void EndUpdate();
  bool Updating() const { return copies_ != nullptr; }

 private:
  // The open key's value of that name, from the update's copy or read now
  // into `scratch`; null when missing.
  const registry::Value* Lookup(std::string_view name, std::vector<registry::Value>& scratch) const;
  void WriteValue(std::string_view name, registry::ValueType type, std::string data);

  std::string rootFolder_;
  TRootKey rootKey_ = TRootKey::CurrentUser;
  std::string keyFolder_;
  std::unique_ptr<registry::KeyCopies> copies_;  // while updating
};

}  // namespace toolkit
