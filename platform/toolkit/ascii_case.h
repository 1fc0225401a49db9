// Letter case as the settings and names use it: only a to z fold, so any other
// byte (and the user's locale) never changes a match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace toolkit {

constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = FoldCase(c);
  return text;
}

}  // namespace toolkit
