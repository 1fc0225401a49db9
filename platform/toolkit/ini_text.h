// INI text in the profile-file manner: sections in brackets, key=value lines,
// ";" comments, names matched without regard to ASCII letter case, blanks
// around names and values ignored. Reading is streamed a byte at a time and
// holds at most one value, so no file content can make it slow or large.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The text with that key of that section set to value: the first such key's
// line is replaced, or a line is added after the section's last key, or the
// section is appended. Every other byte stays, and new lines take the line
// end the text already uses (LF when it has none).
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace toolkit::ini
