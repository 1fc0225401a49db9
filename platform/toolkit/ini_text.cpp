/*
 * Reads INI text in two ways: LineMatcher and ValueFinder go byte by byte and keep only the wanted
 * value, while Document splits a whole text into lines and indexes them. Document's blocks hold
 * views into the original text or into added_, so a write swaps or inserts views and copies no
 * unrelated line. Each header opens a block, sections_ leads from a folded name to the first block
 * of that name, and a section's key index is built on first use. Text joins the views again, which
 * brings untouched lines out byte for byte.
 */
#include "ini_text.h"

#include <stdexcept>
#include "ascii_case.h"

namespace toolkit::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// Compares a name with the target as it arrives, without storing it. For target "a b" and the line
// "a b  =1", the letters take pos to 3; the two trailing blanks set runStart to 3 and runDiffers,
// yet Matches compares runStart with the size 3 and succeeds. A letter after those blanks would
// make the mismatch final.
void LineMatcher::NameMatch::Feed(char c) {
  if (!equal) return;
  if (IsBlank(c)) {
    // A run of blanks counts only once something follows it: trailing blanks
    // are trimmed, so a mismatch inside the run is held until then.
    if (runStart == kNoRun) runStart = pos;
    // Blanks inside a name must equal the target's exactly, so a tab does not stand for a space.
    if (!runDiffers && pos < target.size() && target[pos] == c) ++pos;
    else runDiffers = true;
    return;
  }
  if (runStart != kNoRun) {
    if (runDiffers) {
      equal = false;
      return;
    }
    runStart = kNoRun;
  }
  if (pos >= target.size() || FoldCase(target[pos]) != FoldCase(c)) {
    equal = false;
    return;
  }
  ++pos;
}

// The targets are views, so the section and key texts must outlive the matcher.
LineMatcher::LineMatcher(std::string_view section, std::string_view key) {
  section_.target = section;
  key_.target = key;
}

// States only move forward within a line, and Finish returns to kStart. kind_ is set at the
// closing "]" or at the "=", so a header without "]" or a name without "=" stays kOther.
void LineMatcher::Feed(char c) {
  switch (state_) {
    case State::kStart:
      if (IsBlank(c)) return;
      if (c == ';') {
        state_ = State::kIgnore;
      } else if (c == '[') {
        state_ = State::kSectionLead;
      } else if (c == '=') {
        state_ = State::kIgnore;  // a value without a key name
      } else {
        state_ = State::kKeyName;
        key_.Feed(c);
      }
      return;
    case State::kIgnore:
      return;
    case State::kSectionLead:
      if (IsBlank(c)) return;
      // The first non-blank falls through to be handled as part of the name, so "[]" still closes
      // and gives an empty section name.
      state_ = State::kSectionName;
      [[fallthrough]];
    case State::kSectionName:
      if (c == ']') {
        kind_ = LineKind::kSection;
        state_ = State::kIgnore;
      } else {
        section_.Feed(c);
      }
      return;
    case State::kKeyName:
      if (c == '=') {
        kind_ = LineKind::kKey;
        // Decided before the value starts, so the value of a key that does not match is never
        // stored.
        keyMatches_ = key_.Matches();
        state_ = State::kValueLead;
      } else {
        key_.Feed(c);
      }
      return;
    case State::kValueLead:
      if (IsBlank(c)) return;
      state_ = State::kValue;
      [[fallthrough]];
    case State::kValue:
      if (keyMatches_) AppendValue(c);
      return;
  }
}

// Blanks wait in blanks_ until a non-blank follows. For "a  b " the two inner blanks are appended
// together with "b", while the last one is still waiting at the end of the line and is dropped,
// giving "a  b".
void LineMatcher::AppendValue(char c) {
  if (valueEnded_) return;
  if (c == '\0') {
    valueEnded_ = true;
    return;
  }
  if (IsBlank(c)) {
    // Bounds the waiting blanks as well, so a very long run of them takes no more memory than a
    // value may.
    if (value_.size() + blanks_.size() < kMaxValueLength) blanks_.push_back(c);
    return;
  }
  value_.append(blanks_);
  blanks_.clear();
  if (value_.size() < kMaxValueLength) value_.push_back(c);
  if (value_.size() >= kMaxValueLength) valueEnded_ = true;
}

LineResult LineMatcher::Finish() {
  LineResult result;
  result.kind = kind_;
  if (kind_ == LineKind::kSection) result.matches = section_.Matches();
  if (kind_ == LineKind::kKey) {
    result.matches = keyMatches_;
    result.value = std::move(value_);
  }
  section_.Reset();
  key_.Reset();
  state_ = State::kStart;
  kind_ = LineKind::kOther;
  keyMatches_ = false;
  valueEnded_ = false;
  blanks_.clear();
  // Needed even after the move above, because a moved-from string has unspecified content.
  value_.clear();
  return result;
}

void ValueFinder::Feed(std::string_view chunk) {
  for (char c : chunk) {
    if (done_) return;
    if (c == '\n') {
      EndLine();
    } else {
      lineHasBytes_ = true;
      line_.Feed(c);
    }
  }
}

// lineHasBytes_ tells an unfinished last line from text that ended in a line feed. Setting done_
// makes later calls of Feed or Finish do nothing.
void ValueFinder::Finish() {
  if (!done_ && lineHasBytes_) EndLine();
  done_ = true;
}

void ValueFinder::EndLine() {
  lineHasBytes_ = false;
  LineResult line = line_.Finish();
  // Keys before the first matching header are passed over because inSection_ is still false.
  if (line.kind == LineKind::kSection) {
    // Only the first section of the name counts: leaving it ends the search.
    if (inSection_) done_ = true;
    else if (line.matches) inSection_ = true;
  } else if (line.kind == LineKind::kKey && inSection_ && line.matches) {
    result_ = std::move(line.value);
    done_ = true;
  }
}

std::optional<std::string> FindValue(std::string_view text, std::string_view section, std::string_view key) {
  ValueFinder finder(section, key);
  finder.Feed(text);
  finder.Finish();
  return finder.Result();
}

void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
  auto refuse = [](const char* what) { throw std::invalid_argument(std::string("INI file: ") + what); };
  // The explicit length 3 is needed: without it the set would end at its own NUL, and NUL would
  // not be searched for.
  auto hasLineBreakOrNul = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
  auto hasOuterBlanks = [](std::string_view s) {
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
  };
  if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value))
    refuse("line break or NUL in a name or value");
  if (section.find(']') != section.npos || hasOuterBlanks(section)) refuse("section name not storable");
  // These keys would be read as something else. Key "a=b" with value "c" would give the line
  // "a=b=c", which reads as key "a" with value "b=c"; a leading ";" makes a comment and a leading
  // "[" a header.
  if (key.empty() || key.find('=') != key.npos || key.front() == ';' || key.front() == '[' || hasOuterBlanks(key))
    refuse("key name not storable");
}

namespace {

// The views point into the line that was parsed and are valid only as long as its characters.
struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // blanks around it removed
  std::string_view value;  // a key's value as it stands after the "="
};

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// Classifies a whole line the way LineMatcher does a byte at a time.
ParsedLine ParseLine(std::string_view line) {
  line = TrimLeft(WithoutLineEnd(line));
  if (line.empty() || line.front() == ';' || line.front() == '=') return {};
  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == line.npos) return {};
    // For "[ab]" close is 3, so two characters are taken from position 1. Text after the "]" is
    // ignored.
    return {LineKind::kSection, TrimRight(TrimLeft(line.substr(1, close - 1))), {}};
  }
  const size_t equals = line.find('=');
  if (equals == line.npos) return {};
  // The first "=" splits the line, so a value may contain more of them. A CR before the line feed
  // stays in the value here and goes when ValueText trims it as a blank.
  return {LineKind::kKey, TrimRight(line.substr(0, equals)), line.substr(equals + 1)};
}

// What a read gives for a value: blanks around it removed, cut at a NUL and
// at kMaxValueLength.
std::string ValueText(std::string_view value) {
  value = TrimLeft(value);
  // The cut at the NUL comes before the right trim, so blanks just before the NUL go too, as they
  // do in AppendValue.
  value = TrimRight(value.substr(0, value.find('\0')));
  return std::string(value.substr(0, kMaxValueLength));
}

// Names match when equal after folding: a name from a line has no blanks
// around it, so a wanted name with such blanks matches none, as in LineMatcher.
std::string Folded(std::string_view name) { return UpperCase(std::string(name)); }

}  // namespace

// Block 0 takes the lines before any header and exists even for an empty text, so blocks_.back()
// is always valid. The lines are views into text_, which must not change afterwards.
Document::Document(std::string text) : text_(std::move(text)) {
  blocks_.emplace_back();
  const std::string_view all = text_;
  for (size_t pos = 0; pos < all.size();) {
    const size_t nl = all.find('\n', pos);
    const size_t next = nl == all.npos ? all.size() : nl + 1;
    const std::string_view line = all.substr(pos, next - pos);
    if (ParseLine(line).kind == LineKind::kSection) blocks_.emplace_back();
    blocks_.back().lines.push_back(line);
    Index(blocks_.size() - 1, blocks_.back().lines.size() - 1);
    pos = next;
  }
}

void Document::Index(size_t block, size_t line) {
  Block& b = blocks_[block];
  const ParsedLine parsed = ParseLine(b.lines[line]);
  if (parsed.kind == LineKind::kSection) {
    // Only the first section of a name counts; later ones are kept, never read.
    const auto [it, first] = sections_.try_emplace(Folded(parsed.name), SectionIndex{block, line, {}});
    // A pointer to an unordered_map element survives rehashing, so it stays good as more sections
    // are added. In a repeated section it stays null, and its keys are not indexed.
    if (first) b.section = &it->second;
  } else if (parsed.kind == LineKind::kKey && b.section != nullptr) {
    // keys is still unset while the text is first split, so only lastKey moves then. Once the
    // index exists, lines added by Set enter it here, and try_emplace keeps the first line of a
    // repeated name.
    if (b.section->keys) b.section->keys->try_emplace(Folded(parsed.name), line);
    b.section->lastKey = line;
  }
}

// Fills the mutable index even when called from a const Find, so concurrent Find calls on one
// Document need outside locking.
std::unordered_map<std::string, size_t>& Document::KeysOf(const SectionIndex& section) const {
  if (!section.keys) {
    section.keys.emplace();
    const std::vector<std::string_view>& lines = blocks_[section.block].lines;
    for (size_t i = 1; i < lines.size(); ++i)
      if (const ParsedLine parsed = ParseLine(lines[i]); parsed.kind == LineKind::kKey)
        section.keys->try_emplace(Folded(parsed.name), i);
  }
  return *section.keys;
}

std::optional<std::string> Document::Find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(Folded(section));
  if (s == sections_.end()) return std::nullopt;
  const auto& keys = KeysOf(s->second);
  const auto k = keys.find(Folded(key));
  if (k == keys.end()) return std::nullopt;
  return ValueText(ParseLine(blocks_[s->second.block].lines[k->second]).value);
}

// A deque does not move its elements when it grows at the end, so the returned views stay valid.
// In a vector, short strings held inside the string objects would move and leave the views
// dangling. Replaced lines stay here until the Document is destroyed.
std::string_view Document::Own(std::string line) { return added_.emplace_back(std::move(line)); }

// The line end of the text's first line (LF when it has none).
std::string_view Document::LineEnd() const {
  for (const Block& b : blocks_)
    if (!b.lines.empty()) return b.lines.front().ends_with("\r\n") ? "\r\n" : "\n";
  return "\n";
}

// Only the text's last line can lack a line end.
void Document::EndLine(std::string_view& line, std::string_view eol) {
  // Without this, a line added after "a=1" would be glued to it.
  if (!line.ends_with('\n')) line = Own(std::string(line).append(eol));
}

// Names and value are checked before anything changes, so a refused write leaves the Document as
// it was.
void Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckWritable(section, key, value);
  const std::string_view eol = LineEnd();
  std::string entry;
  entry.append(key).append("=").append(value);

  const auto s = sections_.find(Folded(section));
  if (s == sections_.end()) {
    if (!blocks_.back().lines.empty()) EndLine(blocks_.back().lines.back(), eol);
    blocks_.emplace_back();
    blocks_.back().lines.push_back(Own(std::string("[").append(section).append("]").append(eol)));
    // The header is indexed before the key is: this call creates the section entry with lastKey 0,
    // and the second one finds it through the block and moves lastKey to 1.
    Index(blocks_.size() - 1, 0);
    blocks_.back().lines.push_back(Own(entry.append(eol)));
    Index(blocks_.size() - 1, 1);
    return;
  }
  SectionIndex& index = s->second;
  Block& block = blocks_[index.block];
  auto& keys = KeysOf(index);
  if (const auto k = keys.find(Folded(key)); k != keys.end()) {
    // The line keeps its own line end, CR included.
    std::string_view& line = block.lines[k->second];
    const std::string_view content = WithoutLineEnd(line);
    // For the line "k=1\r\n" content is "k=1\r", so substr(3) hands "\r\n" to the new entry. A
    // last line without a line end gets an empty tail and stays unended. The key takes the
    // caller's spelling.
    line = Own(entry.append(line.substr(content.ends_with('\r') ? content.size() - 1 : content.size())));
    return;
  }
  // New lines only ever go after the last key, so the index of every key stays.
  EndLine(block.lines[index.lastKey], eol);
  // Only lines below the last key shift, and none of those is a key. Blank lines and comments at
  // the section's end therefore stay below the new key; in a section without keys it goes right
  // under the header.
  block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(index.lastKey + 1), Own(entry.append(eol)));
  Index(index.block, index.lastKey + 1);
}

// Adds up the sizes first, so the result is allocated once.
std::string Document::Text() const {
  size_t size = 0;
  for (const Block& b : blocks_)
    for (std::string_view line : b.lines) size += line.size();
  std::string out;
  out.reserve(size);
  for (const Block& b : blocks_)
    for (std::string_view line : b.lines) out.append(line);
  return out;
}

// Parses the whole text on each call, so several changes are cheaper on one Document.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  Document document{std::string(text)};
  document.Set(section, key, value);
  return document.Text();
}

}  // namespace toolkit::ini
