// Find in the monitor: a query typed as text (the tester's glyphs stand for
// their bytes) or as hex bytes, looked for within each record's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "monitor/record_store.h"

namespace monitor {

enum class FindMode { Text, Hex };

// The bytes a query stands for; none for hex that does not parse ("41 42",
// "4142" and "0x41, 0x42" all give "AB") or for an empty query. Text is
// UTF-8: characters of the glyph table give their byte, any other
// character its UTF-8 bytes.
std::optional<std::string> NeedleOf(std::string_view query, FindMode mode);

// The first record from `from` on (wrapping round to the start) whose bytes
// hold the needle.
std::optional<size_t> FindRecord(const RecordStore& store, std::string_view needle, size_t from);

}  // namespace monitor
