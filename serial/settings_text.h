// Text forms of the port settings, as stored in settings files and shown in
// the setup dialog, and their parsers. Pure functions. A parser compares the
// whole text with each form, ASCII letters folded, nothing trimmed, and
// falls back to a fixed member when nothing matches.
#pragma once

#include <string>
#include <string_view>

#include "com_types.h"

namespace serial {

std::string BaudRateText(TBaudRate value);      // "Custom", "110", ... "256000"
std::string StopBitsText(TStopBits value);      // "1", "1.5", "2"
std::string DataBitsText(TDataBits value);      // "5" ... "8"
std::string ParityText(TParityBits value);      // "None", "Odd", "Even", "Mark", "Space"
std::string FlowControlText(TFlowControl value);  // "Hardware", "Software", "None", "Custom"
std::string DtrControlText(TDTRFlowControl value);  // "Disable", "Enable", "Handshake"
std::string RtsControlText(TRTSFlowControl value);  // "Disable", "Enable", "Handshake", "Toggle"

TBaudRate ParseBaudRate(std::string_view text);          // else br9600
TStopBits ParseStopBits(std::string_view text);          // else sbOneStopBit
TDataBits ParseDataBits(std::string_view text);          // else dbEight
TParityBits ParseParity(std::string_view text);          // else prNone
TFlowControl ParseFlowControl(std::string_view text);    // else fcCustom
TDTRFlowControl ParseDtrControl(std::string_view text);  // else dtrDisable
TRTSFlowControl ParseRtsControl(std::string_view text);  // else rtsDisable

std::string YesNoText(bool value);
// True only for "yes" in any letter case.
bool ParseYesNo(std::string_view text);

// The character itself for codes 33 to 127, else "#" and the decimal code.
std::string CharText(char value);
// "" gives code 0; "#" and a number (decimal, "$" or "0x" hexadecimal) gives
// its low 8 bits, or 0 when it does not convert; any other text its first
// character.
char ParseCharText(std::string_view text);

}  // namespace serial
