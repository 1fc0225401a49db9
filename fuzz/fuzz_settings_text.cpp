// The settings text parsers on arbitrary text: no crash, results in range,
// and what parses to a member is that member's text.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/settings_text.h"
#include "toolkit/int_text.h"
#include "toolkit/ascii_case.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A parser reports text it does not know by returning its fallback, so a result equal to fallBack
// says nothing about the input. Other results must match the input's text, letter case aside.
// text() must also have a name for whatever parse() returned.
template <typename Enum>
void CheckParser(std::string (*text)(Enum), Enum (*parse)(std::string_view), Enum fallBack, std::string_view input) {
  const Enum member = parse(input);
  Check(!text(member).empty());
  if (member != fallBack) Check(toolkit::EqualFolded(text(member), input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace serial;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);

  const char c = ParseCharText(text);
  // Round trip: the character read from any input, written as text and parsed again, must come
  // back the same.
  Check(ParseCharText(CharText(c)) == c);
  if (text.empty()) Check(c == '\0');

  if (const auto number = toolkit::ParseInt32(text)) {
    // Plain decimal must agree with the standard conversion.
    if (!text.empty() && text.find_first_not_of("-0123456789") == text.npos) {
      // Text with other characters skips this comparison, even when ParseInt32 accepts it.
      int32_t expected = 0;
      const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), expected);
      // from_chars stops at the first character it cannot use. For "1-2" it ends at the minus, so
      // an accepted "1-2" would fail on the end check.
      Check(err == std::errc() && end == text.data() + text.size() && expected == *number);
    }
  }

  // The third argument must be the member that the parser really falls back to. With another one,
  // unknown text would be compared with that member's name and abort the run.
  CheckParser(BaudRateText, ParseBaudRate, TBaudRate::br9600, text);
  CheckParser(StopBitsText, ParseStopBits, TStopBits::sbOneStopBit, text);
  CheckParser(DataBitsText, ParseDataBits, TDataBits::dbEight, text);
  CheckParser(ParityText, ParseParity, TParityBits::prNone, text);
  CheckParser(FlowControlText, ParseFlowControl, TFlowControl::fcCustom, text);
  CheckParser(DtrControlText, ParseDtrControl, TDTRFlowControl::dtrDisable, text);
  CheckParser(RtsControlText, ParseRtsControl, TRTSFlowControl::rtsDisable, text);
  Check(ParseYesNo(text) == toolkit::EqualFolded(text, "YES"));
  return 0;
}
