/*
 * Converts port settings to text and back. Each enumerated setting has one table that serves both
 * directions: an enumerator's value is the index of its text, so writing is a lookup and parsing a
 * search of the same table. Yes/no flags and single characters have their own pairs of functions.
 */
#include "settings_text.h"

#include <array>

#include "toolkit/int_text.h"
#include "toolkit/ascii_case.h"

namespace serial {
namespace {

template <size_t N>
using Texts = std::array<std::string_view, N>;

// The order of entries here and in the tables below must follow the enumerators' values. A list
// shorter than its declared size still compiles and leaves empty texts at the end.
constexpr Texts<16> kBaudRateTexts = {"Custom", "110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",
                                      "14400",  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
constexpr Texts<3> kStopBitsTexts = {"1", "1.5", "2"};
constexpr Texts<4> kDataBitsTexts = {"5", "6", "7", "8"};
constexpr Texts<5> kParityTexts = {"None", "Odd", "Even", "Mark", "Space"};
constexpr Texts<4> kFlowControlTexts = {"Hardware", "Software", "None", "Custom"};
constexpr Texts<3> kDtrControlTexts = {"Disable", "Enable", "Handshake"};
constexpr Texts<4> kRtsControlTexts = {"Disable", "Enable", "Handshake", "Toggle"};

// A value outside its table (only a cast can make one) has no text.
template <typename Enum, size_t N>
std::string TextOf(const Texts<N>& texts, Enum value) {
  // A negative value would become a huge index, so the single upper-bound test covers both ends.
  const auto index = static_cast<size_t>(value);
  return index < N ? std::string(texts[index]) : std::string();
}

// The position of the first match becomes the enumerator: "odd" matches kParityTexts at 1 and
// gives the parity of value 1.
template <typename Enum, size_t N>
Enum Parse(const Texts<N>& texts, std::string_view text, Enum fallBack) {
  for (size_t i = 0; i < N; ++i)
    if (toolkit::EqualFolded(text, texts[i])) return static_cast<Enum>(i);
  return fallBack;
}

}  // namespace

std::string BaudRateText(TBaudRate value) { return TextOf(kBaudRateTexts, value); }
std::string StopBitsText(TStopBits value) { return TextOf(kStopBitsTexts, value); }
std::string DataBitsText(TDataBits value) { return TextOf(kDataBitsTexts, value); }
std::string ParityText(TParityBits value) { return TextOf(kParityTexts, value); }
std::string FlowControlText(TFlowControl value) { return TextOf(kFlowControlTexts, value); }
std::string DtrControlText(TDTRFlowControl value) { return TextOf(kDtrControlTexts, value); }
std::string RtsControlText(TRTSFlowControl value) { return TextOf(kRtsControlTexts, value); }

// An unlisted rate such as "9601" gives br9600, not the "Custom" member.
TBaudRate ParseBaudRate(std::string_view text) { return Parse(kBaudRateTexts, text, TBaudRate::br9600); }
TStopBits ParseStopBits(std::string_view text) { return Parse(kStopBitsTexts, text, TStopBits::sbOneStopBit); }
TDataBits ParseDataBits(std::string_view text) { return Parse(kDataBitsTexts, text, TDataBits::dbEight); }
TParityBits ParseParity(std::string_view text) { return Parse(kParityTexts, text, TParityBits::prNone); }
TFlowControl ParseFlowControl(std::string_view text) {
  return Parse(kFlowControlTexts, text, TFlowControl::fcCustom);
}
TDTRFlowControl ParseDtrControl(std::string_view text) {
  return Parse(kDtrControlTexts, text, TDTRFlowControl::dtrDisable);
}
TRTSFlowControl ParseRtsControl(std::string_view text) {
  return Parse(kRtsControlTexts, text, TRTSFlowControl::rtsDisable);
}

std::string YesNoText(bool value) { return value ? "Yes" : "No"; }

bool ParseYesNo(std::string_view text) { return toolkit::EqualFolded(text, "YES"); }

std::string CharText(char value) {
  // Where char is signed, codes above 127 would otherwise print as negative numbers.
  const auto code = static_cast<unsigned char>(value);
  // Space, code 32, is written as "#32", so it stays visible and survives trimming.
  if (code >= 33 && code <= 127) return std::string(1, value);
  std::string text = "#";
  text += std::to_string(code);  // appended, not prefixed: g++ 12 -O3 warns falsely on "#" + string
  return text;
}

char ParseCharText(std::string_view text) {
  if (text.empty()) return '\0';
  // A lone "#" is the character itself, as CharText writes code 35, hence the length test.
  if (text.size() >= 2 && text.front() == '#') {
    const auto number = toolkit::ParseInt32(text.substr(1));
    // "#300" gives 300 & 0xFF = 44, a comma.
    return number ? static_cast<char>(static_cast<uint32_t>(*number) & 0xFF) : '\0';
  }
  return text.front();
}

}  // namespace serial
