// The toolkit's text-to-integer conversion, shared by the INI file and the
// settings parsers so both accept exactly the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace toolkit {

// Decimal with leading blanks skipped and an optional sign; a "$" or "0x"
// prefix after the sign selects hexadecimal (up to 32 bits, taken as two's
// complement). Anything else, trailing characters included, does not convert.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace toolkit
