#include "ini_text.h"

#include <stdexcept>
#include "ascii_case.h"

namespace toolkit::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void LineMatcher::NameMatch::Feed(char c) {
  if (!equal) return;
  if (IsBlank(c)) {
    // A run of blanks counts only once something follows it: trailing blanks
    // are trimmed, so a mismatch inside the run is held until then.
    if (runStart == kNoRun) runStart = pos;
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

LineMatcher::LineMatcher(std::string_view section, std::string_view key) {
  section_.target = section;
  key_.target = key;
}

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

void LineMatcher::AppendValue(char c) {
  if (valueEnded_) return;
  if (c == '\0') {
    valueEnded_ = true;
    return;
  }
  if (IsBlank(c)) {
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

void ValueFinder::Finish() {
  if (!done_ && lineHasBytes_) EndLine();
  done_ = true;
}

void ValueFinder::EndLine() {
  lineHasBytes_ = false;
  LineResult line = line_.Finish();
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
  auto hasLineBreakOrNul = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
  auto hasOuterBlanks = [](std::string_view s) {
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
  };
  if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value))
    refuse("line break or NUL in a name or value");
  if (section.find(']') != section.npos || hasOuterBlanks(section)) refuse("section name not storable");
  if (key.empty() || key.find('=') != key.npos || key.front() == ';' || key.front() == '[' || hasOuterBlanks(key))
    refuse("key name not storable");
}

namespace {

struct Line {
  size_t begin;
  size_t end;      // end of the line's bytes, its line end excluded
  size_t next;     // start of the next line
};

Line LineAt(std::string_view text, size_t begin) {
  const size_t nl = text.find('\n', begin);
  if (nl == text.npos) return {begin, text.size(), text.size()};
  return {begin, nl, nl + 1};
}

LineResult Classify(LineMatcher& matcher, std::string_view bytes) {
  for (char c : bytes) matcher.Feed(c);
  return matcher.Finish();
}

}  // namespace

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const size_t firstNl = text.find('\n');
  const std::string_view eol = firstNl != text.npos && firstNl > 0 && text[firstNl - 1] == '\r' ? "\r\n" : "\n";
  std::string entry;
  entry.append(key).append("=").append(value);

  LineMatcher matcher(section, key);
  bool inSection = false;
  size_t insertAt = text.npos;  // just past the section's last key line (or its header)
  for (size_t pos = 0; pos < text.size();) {
    const Line line = LineAt(text, pos);
    const LineResult r = Classify(matcher, text.substr(line.begin, line.end - line.begin));
    if (r.kind == LineKind::kSection) {
      if (inSection) break;
      if (r.matches) {
        inSection = true;
        insertAt = line.next;
      }
    } else if (inSection && r.kind == LineKind::kKey) {
      if (r.matches) {
        // The line's own CR stays with its line end.
        const size_t end = line.end > line.begin && text[line.end - 1] == '\r' ? line.end - 1 : line.end;
        std::string out(text.substr(0, line.begin));
        out.append(entry).append(text.substr(end));
        return out;
      }
      insertAt = line.next;
    }
    pos = line.next;
  }

  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);
  const bool endsOpen = !text.empty() && text.back() != '\n';
  if (insertAt != text.npos) {
    out.append(text.substr(0, insertAt));
    if (insertAt == text.size() && endsOpen) out.append(eol);
    out.append(entry).append(eol).append(text.substr(insertAt));
    return out;
  }
  out.append(text);
  if (endsOpen) out.append(eol);
  out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
  return out;
}

}  // namespace toolkit::ini
