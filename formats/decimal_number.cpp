/*
 * Turns a string of ASCII digits into a value no larger than max, or into a failure message that
 * quotes the text.
 */
#include "formats/decimal_number.h"

#include <algorithm>
#include <string>

#include "formats/byte_escape.h"

namespace kv::formats {

Parsed<std::uint32_t> parse_decimal(std::string_view digits, std::uint32_t max) {
    using Number = Parsed<std::uint32_t>;
    if (digits.empty()) return Number::failure("a number is missing");
    // Every byte is checked before any arithmetic, so a text like "12x" is reported as not a
    // number, never as too large.
    const bool only_digits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!only_digits) {
        return Number::failure(quote_bytes(digits) + " is not a decimal number (digits 0-9 only)");
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after every digit, so value stays at most max times ten plus nine and the 64-bit
        // sum cannot wrap. For example, "10000" with max 9999 fails on its fifth digit.
        if (value > max) {
            return Number::failure(quote_bytes(digits) + " is more than " + std::to_string(max));
        }
    }
    return Number::success(static_cast<std::uint32_t>(value));
}

}  // namespace kv::formats
