/*
 * Keeps a registry-like tree on disk: each key is a folder, and its values are lines of one file
 * in that folder. OpenKey walks the names down from the root folder and stores the folder it
 * reaches in keyFolder_, on which reads and writes then act; an empty keyFolder_ means that no key
 * is open. Outside an update each read loads the file and each write loads and replaces it.
 * Between BeginUpdate and EndUpdate, copies_ holds the values of the keys used, and EndUpdate
 * writes back those that changed.
 */
#include "registry_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "atomic_file.h"
#include "int_text.h"
#include "ascii_case.h"

namespace toolkit {
namespace registry {

enum class ValueType { kText, kInteger };

struct Value {
  ValueType type;
  std::string name;
  std::string data;  // text, or the integer in decimal
};

// One key's values held by an update.
struct KeyCopy {
  std::vector<Value> values;
  bool changed = false;
};

// By key folder.
struct KeyCopies {
  // A map does not move its elements, so a reference to one copy stays good while others are
  // added.
  std::map<std::string, KeyCopy> keys;
};

}  // namespace registry

namespace {

using registry::Value;
using registry::ValueType;

// A key's values, in a file no key folder can be named like (such a key name
// is refused).
constexpr std::string_view kValuesFile = ".values";

// One value per line: "<type> <name>=<data>", with "%", "=", line breaks and
// other control bytes written as %XX so any name or text survives.
std::string Escape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // As a signed char, a byte above 0x7F would be negative and pass the test for control bytes.
    // With this, "a=b" becomes "a%3Db" and UTF-8 text stays as it is.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%' || c == '=') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Undoes Escape and accepts just the upper-case hex digits it writes. A "%" without two such
// digits after it makes the whole text invalid.
std::optional<std::string> Unescape(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::vector<Value> ParseValues(std::string_view text) {
  std::vector<Value> values;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line feed empties the text, which ends the loop.
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    // The first space ends the type, so names may contain spaces unescaped. The first "=" ends the
    // name, because Escape leaves none inside it.
    const size_t space = line.find(' ');
    const size_t eq = line.find('=');
    if (space == line.npos || eq == line.npos || eq < space) continue;
    const std::string_view type = line.substr(0, space);
    auto name = Unescape(line.substr(space + 1, eq - space - 1));
    auto data = Unescape(line.substr(eq + 1));
    if (!name || !data) continue;  // a damaged line is skipped, not fatal
    // Lines of another type are dropped. Whatever is skipped in this loop is absent once the key
    // is next written, since the file is then formatted from this list.
    if (type == "sz") values.push_back({ValueType::kText, std::move(*name), std::move(*data)});
    else if (type == "dword") values.push_back({ValueType::kInteger, std::move(*name), std::move(*data)});
  }
  return values;
}

std::string FormatValues(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values)
    out.append(v.type == ValueType::kText ? "sz " : "dword ").append(Escape(v.name)).append("=").append(Escape(v.data)).append("\n");
  return out;
}

bool IsDirectoryNoFollow(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link to a folder does not count as one.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each name must be exactly one path component: ".", ".." or a "/" would lead elsewhere, and a NUL
// would cut the path short in the system calls. The values file's name is refused in any letter
// case.
bool IsAllowedKeyName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos && !EqualFolded(name, kValuesFile);
}

// The child folder of that name in any letter case, if there is one.
std::optional<std::string> FindChildFolder(const std::string& folder, std::string_view name) {
  // The exact spelling is tried first, which saves the scan and decides between folders that
  // differ only in case.
  if (IsDirectoryNoFollow(folder + "/" + std::string(name))) return std::string(name);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (EqualFolded(entry->d_name, name) && IsDirectoryNoFollow(folder + "/" + entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Opens (and creates when allowed) one folder level, never through a link.
std::optional<std::string> EnterFolder(const std::string& folder, std::string_view name, bool canCreate) {
  if (auto existing = FindChildFolder(folder, name)) return folder + "/" + *existing;
  if (!canCreate) return std::nullopt;
  const std::string child = folder + "/" + std::string(name);
  // EEXIST is accepted because another process may create the folder after the look-up. The check
  // below then turns down a file or link of that name.
  if (::mkdir(child.c_str(), 0777) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsDirectoryNoFollow(child)) return std::nullopt;
  return child;
}

}  // namespace

const char* RootKeyName(TRootKey key) {
  return key == TRootKey::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

void TRegistry::SetRootKey(TRootKey key) {
  // An open key lies under the old root, so it is closed before the root changes.
  CloseKey();
  rootKey_ = key;
}

// The previous key is closed first and keyFolder_ is set only at the end, so a failed call leaves
// no key open. Path "A\B" under the current user ends in the folder "HKEY_CURRENT_USER/A/B" below
// the root folder, with existing folders keeping their own letter case.
bool TRegistry::OpenKey(std::string_view path, bool canCreate) {
  CloseKey();
  std::vector<std::string_view> names;
  for (;;) {
    const size_t sep = path.find('\\');
    names.push_back(path.substr(0, sep));
    if (sep == path.npos) break;
    path.remove_prefix(sep + 1);
  }
  // All names are checked before any folder is made, so a refused path creates nothing. An empty
  // path, a leading backslash or a doubled one gives an empty name and is refused.
  for (std::string_view name : names)
    if (!IsAllowedKeyName(name)) return false;

  if (canCreate) {
    std::error_code ignored;  // the check below tells
    std::filesystem::create_directories(rootFolder_, ignored);
  }
  // The caller's own root may be reached through a link; nothing below it is.
  struct stat root {};
  if (::stat(rootFolder_.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) return false;
  auto folder = EnterFolder(rootFolder_, RootKeyName(rootKey_), canCreate);
  // Stops at the first level that cannot be entered; levels created before it remain.
  for (size_t i = 0; folder && i < names.size(); ++i) folder = EnterFolder(*folder, names[i], canCreate);
  if (!folder) return false;
  keyFolder_ = std::move(*folder);
  return true;
}

namespace {

std::string ValuesFile(const std::string& keyFolder) { return keyFolder + "/" + std::string(kValuesFile); }

std::vector<Value> LoadValues(const std::string& keyFolder) {
  std::string text;
  ReadWholeFile(ValuesFile(keyFolder), text);
  return ParseValues(text);
}

// Works on const and non-const lists, and the result type follows: a const Value* or a Value*.
// front() is only named inside decltype and never called, so an empty list is fine.
template <typename Values>
auto FindValue(Values& values, std::string_view name) -> decltype(&values.front()) {
  for (auto& v : values)
    if (EqualFolded(v.name, name)) return &v;
  return nullptr;
}

// An existing value keeps its place and the spelling of its name, while its type may change from
// text to integer or back.
void SetValue(std::vector<Value>& values, std::string_view name, ValueType type, std::string data) {
  if (Value* existing = FindValue(values, name)) {
    existing->type = type;
    existing->data = std::move(data);
  } else {
    values.push_back({type, std::string(name), std::move(data)});
  }
}

// A key's copy in an update, its file read on the key's first use (which
// throws, as a read outside an update would, when it cannot).
registry::KeyCopy& CopyOf(registry::KeyCopies& copies, const std::string& keyFolder) {
  auto found = copies.keys.find(keyFolder);
  // The file is loaded before the entry is added, so a failed read leaves no empty copy behind and
  // the next use tries again.
  if (found == copies.keys.end()) found = copies.keys.emplace(keyFolder, registry::KeyCopy{LoadValues(keyFolder)}).first;
  return found->second;
}

}  // namespace

TRegistry::TRegistry(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}

TRegistry::~TRegistry() = default;

void TRegistry::BeginUpdate() {
  if (copies_) throw std::logic_error("registry: an update is already open");
  copies_ = std::make_unique<registry::KeyCopies>();
}

void TRegistry::EndUpdate() {
  // Taking the copies out first ends the update even when a replacement throws. The files are
  // replaced one after another, so keys written before such a failure keep their new values.
  const std::unique_ptr<registry::KeyCopies> copies = std::move(copies_);
  if (!copies) return;
  for (const auto& [folder, copy] : copies->keys)
    if (copy.changed) ReplaceFileContent(ValuesFile(folder), FormatValues(copy.values));
}

// Inside an update the result points into the key's copy; outside, it points into scratch, which
// the caller must keep alive while using it.
const Value* TRegistry::Lookup(std::string_view name, std::vector<Value>& scratch) const {
  if (copies_) return FindValue(CopyOf(*copies_, keyFolder_).values, name);
  scratch = LoadValues(keyFolder_);
  return FindValue(scratch, name);
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  WriteValue(name, ValueType::kText, std::string(value));
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  WriteValue(name, ValueType::kInteger, std::to_string(value));
}

void TRegistry::WriteValue(std::string_view name, registry::ValueType type, std::string data) {
  if (keyFolder_.empty()) throw std::runtime_error("registry: no key is open");
  if (copies_) {
    registry::KeyCopy& copy = CopyOf(*copies_, keyFolder_);
    SetValue(copy.values, name, type, std::move(data));
    // Set only by writes, so a key that was just read during the update is not rewritten.
    copy.changed = true;
    return;
  }
  std::vector<Value> values = LoadValues(keyFolder_);
  SetValue(values, name, type, std::move(data));
  ReplaceFileContent(ValuesFile(keyFolder_), FormatValues(values));
}

// A missing value or no open key reads as empty text, whereas ReadInteger throws for both. A value
// of the other type throws here too.
std::string TRegistry::ReadString(std::string_view name) const {
  if (keyFolder_.empty()) return {};
  std::vector<Value> scratch;
  const Value* v = Lookup(name, scratch);
  if (v == nullptr) return {};
  if (v->type != ValueType::kText) throw std::runtime_error("registry: value " + std::string(name) + " is not text");
  // The stored text may hold a NUL, but a read hands back only what comes before it.
  return v->data.substr(0, v->data.find('\0'));
}

int32_t TRegistry::ReadInteger(std::string_view name) const {
  if (keyFolder_.empty()) throw std::runtime_error("registry: no key is open");
  std::vector<Value> scratch;
  const Value* v = Lookup(name, scratch);
  if (v == nullptr) throw std::runtime_error("registry: value " + std::string(name) + " is missing");
  if (v->type != ValueType::kInteger) throw std::runtime_error("registry: value " + std::string(name) + " is not an integer");
  // Integers are kept as text and first converted here, so a data part such as "12x" in the file
  // loads without complaint and fails only when read.
  const auto number = ParseInt32(v->data);
  if (!number) throw std::runtime_error("registry: value " + std::string(name) + " is damaged");
  return *number;
}

// Looks at the name alone, so a value of either type counts.
bool TRegistry::ValueExists(std::string_view name) const {
  if (keyFolder_.empty()) return false;
  std::vector<Value> scratch;
  return Lookup(name, scratch) != nullptr;
}

}  // namespace toolkit
