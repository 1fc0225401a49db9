// The pictures compiled into the program, looked up by resource name
// ("BACKGROUND", "MAINICON", "LEDREDON" ... "LEDBULBOFF").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// The resource's bytes, or an empty span for an unknown name.
std::span<const std::uint8_t> Find(std::string_view name);

}  // namespace resources
