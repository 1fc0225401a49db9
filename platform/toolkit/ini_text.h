// INI text in the profile-file manner: sections in brackets, key=value lines,
// ";" comments, names matched without regard to ASCII letter case, blanks
// around names and values ignored. FindValue and ValueFinder read a byte at a
// time and hold at most one value, so no file content can make them slow or
// large; a Document holds a whole text for many reads and writes.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace toolkit::ini {

// The longest value a read hands back; the rest is cut, as a caller with a
// 2048-byte buffer would see it.
inline constexpr size_t kMaxValueLength = 2047;

enum class LineKind { kOther, kSection, kKey };

struct LineResult {
  LineKind kind = LineKind::kOther;
  bool matches = false;  // the section or key name equals the one looked for
  std::string value;     // a matching key's value, trimmed, cut at NUL and at kMaxValueLength
};

// Classifies one line, fed a byte at a time without its line end, against one
// section name and one key name.
class LineMatcher {
 public:
  LineMatcher(std::string_view section, std::string_view key);
  void Feed(char c);
  // Ends the line and gets ready for the next.
  LineResult Finish();

 private:
  enum class State { kStart, kIgnore, kSectionLead, kSectionName, kKeyName, kValueLead, kValue };
  struct NameMatch {
    static constexpr size_t kNoRun = static_cast<size_t>(-1);
    std::string_view target;
    size_t pos = 0;
    size_t runStart = kNoRun;  // where the current run of blanks began in target
    bool runDiffers = false;   // that run does not equal target there
    bool equal = true;
    void Reset() { pos = 0, runStart = kNoRun, runDiffers = false, equal = true; }
    void Feed(char c);
    bool Matches() const { return equal && (runStart == kNoRun ? pos : runStart) == target.size(); }
  };

  void AppendValue(char c);

  NameMatch section_;
  NameMatch key_;
  State state_ = State::kStart;
  LineKind kind_ = LineKind::kOther;
  bool keyMatches_ = false;
  bool valueEnded_ = false;
  std::string blanks_;  // blanks inside the value, kept once a non-blank follows
  std::string value_;
};

// Finds the first key of that name in the first section of that name, from
// text given in chunks of any size.
class ValueFinder {
 public:
  ValueFinder(std::string_view section, std::string_view key) : line_(section, key) {}
  void Feed(std::string_view chunk);
  // Ends the text (a last line without a line end counts).
  void Finish();
  // True once more text cannot change the result.
  bool Done() const { return done_; }
  const std::optional<std::string>& Result() const { return result_; }

 private:
  void EndLine();

  LineMatcher line_;
  bool lineHasBytes_ = false;
  bool inSection_ = false;
  bool done_ = false;
  std::optional<std::string> result_;
};

std::optional<std::string> FindValue(std::string_view text, std::string_view section, std::string_view key);

// Throws std::invalid_argument for a section, key or value that would not read
// back as written (line breaks, NUL, "=" in a key, "]" in a section, blanks
// around a name, ...), so no write can add or break other lines.
void CheckWritable(std::string_view section, std::string_view key, std::string_view value);

// A whole INI text parsed once and held in memory, for many reads and writes
// that cost no more than a look-up each. Reads answer as FindValue on the
// text would; each write changes the text as WithValue would.
class Document {
 public:
  explicit Document(std::string text = {});
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Sets that key of that section to value: the first such key's line is
  // replaced, or a line is added after the section's last key, or the
  // section is appended. Every other byte stays, and new lines take the line
  // end the text already uses (LF when it has none). Throws as CheckWritable.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Text() const;

 private:
  // A section header with the lines up to the next one; the first block
  // holds what comes before any header.
  struct SectionIndex {
    size_t block;
    size_t lastKey;  // the line a new key goes after (the header when none)
    // Folded name -> line, the first of each name; made on the section's
    // first use, as most sections of a large file are never asked for.
    mutable std::optional<std::unordered_map<std::string, size_t>> keys;
  };
  struct Block {
    std::vector<std::string_view> lines;  // each with its line end; only the text's last may lack one
    SectionIndex* section = nullptr;      // set when this is the first section of its name
  };

  void Index(size_t block, size_t line);
  std::unordered_map<std::string, size_t>& KeysOf(const SectionIndex& section) const;
  std::string_view Own(std::string line);
  std::string_view LineEnd() const;
  void EndLine(std::string_view& line, std::string_view eol);

  std::string text_;
  std::deque<std::string> added_;  // the lines written since, which `blocks` point into
  std::vector<Block> blocks_;
  std::unordered_map<std::string, SectionIndex> sections_;  // folded name -> the first section of it
};

// The text with that key of that section set to value, as Document::Set.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace toolkit::ini
