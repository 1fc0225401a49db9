/*
 * Checks the conversions between port settings and their display texts, in both directions. Each
 * enum test first hands ExpectTexts a full list of member texts in numeric order, then gives
 * ExpectParses inputs that differ from those texts: another letter case, stray spaces, unknown
 * words. The second list pins down the fallback member of each parser. The yes/no and character
 * tests have no such table and loop over their values directly.
 */
#include "serial/settings_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace serial {
namespace {

// Every member's text, then text parsed back to the member.
template <typename Enum>
void ExpectTexts(std::string (*text)(Enum), Enum (*parse)(std::string_view), const std::vector<std::string>& texts) {
  // The position in the list is taken as the member's number, so the list must follow the enum's
  // order from 0 without gaps: for the stop bits, i = 1 must be the member whose text is "1.5".
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto member = static_cast<Enum>(i);
    EXPECT_EQ(text(member), texts[i]);
    EXPECT_EQ(parse(texts[i]), member) << texts[i];
  }
  // A member added at the end of an enum but not to its list fails here, because its text would no
  // longer be empty.
  EXPECT_EQ(text(static_cast<Enum>(texts.size())), "") << "a value past the table has no text";
}

template <typename Enum>
void ExpectParses(Enum (*parse)(std::string_view), const std::vector<std::pair<std::string, Enum>>& cases) {
  // The quotes in the message make an empty text or a stray space visible.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse(text), expected) << '"' << text << '"';
}

TEST(SettingsText, BaudRate) {
  ExpectTexts(BaudRateText, ParseBaudRate,
              {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
               "57600", "115200", "128000", "256000"});
  // Letter case is forgiven, spaces and near misses are not. An unmatched text falls back to
  // br9600, not to brCustom: "19201" and " 115200" both do.
  ExpectParses<TBaudRate>(ParseBaudRate, {{"custom", TBaudRate::brCustom},
                                          {"CUSTOM", TBaudRate::brCustom},
                                          {"19201", TBaudRate::br9600},
                                          {" 115200", TBaudRate::br9600},
                                          {"115200 ", TBaudRate::br9600},
                                          {"", TBaudRate::br9600},
                                          {"256000", TBaudRate::br256000}});
}

TEST(SettingsText, StopBits) {
  ExpectTexts(StopBitsText, ParseStopBits, {"1", "1.5", "2"});
  // Texts are matched as a whole, not as numbers, so "1.50" is not "1.5" and falls back to one
  // stop bit.
  ExpectParses<TStopBits>(ParseStopBits, {{"1,5", TStopBits::sbOneStopBit},
                                          {"1.50", TStopBits::sbOneStopBit},
                                          {"two", TStopBits::sbOneStopBit},
                                          {"2", TStopBits::sbTwoStopBits}});
}

TEST(SettingsText, DataBits) {
  ExpectTexts(DataBitsText, ParseDataBits, {"5", "6", "7", "8"});
  ExpectParses<TDataBits>(ParseDataBits,
                          {{"9", TDataBits::dbEight}, {"07", TDataBits::dbEight}, {"5", TDataBits::dbFive}});
}

TEST(SettingsText, Parity) {
  ExpectTexts(ParityText, ParseParity, {"None", "Odd", "Even", "Mark", "Space"});
  ExpectParses<TParityBits>(ParseParity,
                            {{"even", TParityBits::prEven}, {"SPACE", TParityBits::prSpace}, {"e", TParityBits::prNone}});
}

TEST(SettingsText, FlowControl) {
  ExpectTexts(FlowControlText, ParseFlowControl, {"Hardware", "Software", "None", "Custom"});
  // The fallback is fcCustom, not fcNone, for an unknown word and for an empty text alike.
  ExpectParses<TFlowControl>(ParseFlowControl, {{"xon", TFlowControl::fcCustom},
                                                {"hardware", TFlowControl::fcHardware},
                                                {"NONE", TFlowControl::fcNone},
                                                {"", TFlowControl::fcCustom}});
}

TEST(SettingsText, DtrAndRtsControl) {
  ExpectTexts(DtrControlText, ParseDtrControl, {"Disable", "Enable", "Handshake"});
  ExpectTexts(RtsControlText, ParseRtsControl, {"Disable", "Enable", "Handshake", "Toggle"});
  // "Toggle" belongs to RTS only; the DTR parser treats it as unknown and falls back to
  // dtrDisable.
  ExpectParses<TDTRFlowControl>(ParseDtrControl,
                                {{"handshake", TDTRFlowControl::dtrHandshake}, {"toggle", TDTRFlowControl::dtrDisable}});
  ExpectParses<TRTSFlowControl>(ParseRtsControl,
                                {{"TOGGLE", TRTSFlowControl::rtsToggle}, {"x", TRTSFlowControl::rtsDisable}});
}

TEST(SettingsText, YesNo) {
  EXPECT_EQ(YesNoText(true), "Yes");
  EXPECT_EQ(YesNoText(false), "No");
  for (const char* text : {"yes", "YES", "Yes", "yEs"}) EXPECT_TRUE(ParseYesNo(text)) << text;
  // Only the whole word in any letter case counts as true; the rest reads as false without an
  // error.
  for (const char* text : {"Y", "1", "true", "", "No", " yes", "yes ", "yess"}) EXPECT_FALSE(ParseYesNo(text)) << text;
}

TEST(SettingsText, CharText) {
  // Blank and control codes, and those from 128 up, are written as "#" and the decimal code. Code
  // 200 is negative in a signed char, yet its text must be "#200".
  const std::pair<int, std::string> cases[] = {{0, "#0"},     {17, "#17"},    {32, "#32"},   {33, "!"},
                                               {65, "A"},     {127, "\x7f"},  {128, "#128"}, {200, "#200"},
                                               {255, "#255"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(CharText(static_cast<char>(code)), text) << code;
}

TEST(SettingsText, ParseCharText) {
  // A "#" with more text after it starts a number, of which the low byte is kept: 300 - 256 = 44,
  // and -1 gives 255. "$41" and "0x41" are hexadecimal for 65. A malformed or too large number
  // gives 0, while a lone "#" or other text gives its first character.
  const std::pair<std::string, int> cases[] = {
      {"", 0},          {"#", '#'},       {"#65", 'A'},    {"#300", 44},  {"#zz", 0},      {"AB", 'A'},
      {"#$41", 'A'},    {"#0x41", 'A'},   {"#-1", 255},    {"# 65", 'A'}, {"#65x", 0},     {"#4294967296", 0},
      {"##", 0},        {"#0", 0},        {"a#1", 'a'},    {" ", ' '},
  };
  for (const auto& [text, code] : cases)
    EXPECT_EQ(static_cast<unsigned char>(ParseCharText(text)), code) << '"' << text << '"';
  // The round trip must hold for each of the 256 codes, including that of "#", which also opens
  // the numeric form.
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(ParseCharText(CharText(static_cast<char>(code))), static_cast<char>(code)) << code;
}

}  // namespace
}  // namespace serial
