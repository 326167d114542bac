// Decimal numbers as kvdb's text formats write them: one or more digits 0-9, nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/parse_result.h"

namespace kv::formats {

// The value of one or more digits 0-9 (no sign, no spaces; leading zeros allowed).
// Fails, saying why, when the text is empty, holds anything but digits, or exceeds max.
Parsed<std::uint32_t> parse_decimal(std::string_view digits, std::uint32_t max);

}  // namespace kv::formats
