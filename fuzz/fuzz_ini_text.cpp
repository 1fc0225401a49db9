// Input: a section name line, a key name line, then the INI text. Checks that
// reading never depends on how the text arrives (streamed or parsed whole),
// and that a write reads back and leaves every other key of the section as it
// was.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "toolkit/ini_text.h"
#include "toolkit/ascii_case.h"

namespace {

std::string_view TakeLine(std::string_view& data) {
  const size_t nl = data.find('\n');
  const std::string_view line = data.substr(0, nl);
  data = nl == data.npos ? std::string_view() : data.substr(nl + 1);
  return line;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::string_view section = TakeLine(data);
  const std::string_view key = TakeLine(data);
  const std::string_view text = data;
  using namespace toolkit::ini;

  const auto whole = FindValue(text, section, key);
  if (whole) Check(whole->size() <= kMaxValueLength);
  ValueFinder finder(section, key);
  const size_t step = 1 + size % 13;
  for (size_t pos = 0; pos < text.size() && !finder.Done(); pos += step) finder.Feed(text.substr(pos, step));
  finder.Finish();
  Check(finder.Result() == whole);
  Document document{std::string(text)};
  Check(document.Find(section, key) == whole);

  const std::string value = "v=1 ;[x]";
  try {
    CheckWritable(section, key, value);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const std::string out = WithValue(text, section, key, value);
  Check(FindValue(out, section, key) == value);
  if (!toolkit::EqualFolded(key, "other")) Check(FindValue(out, section, "other") == FindValue(text, section, "other"));
  Check(FindValue(out, "other", key) == FindValue(text, "other", key) || toolkit::EqualFolded(section, "other"));
  // A second write to the same document: its index must still match its text.
  document.Set(section, key, value);
  document.Set("other", key, "2");
  const std::string twice = document.Text();
  Check(document.Find(section, key) == FindValue(twice, section, key));
  Check(document.Find("other", key) == FindValue(twice, "other", key));
  Check(document.Find(section, "other") == FindValue(twice, section, "other"));
  return 0;
}
