/*
 * Translates between code page 437 bytes and UTF-8. Bytes become characters through the platform
 * glyph table. The reverse direction takes the control characters U+0000..U+001F and U+007F as
 * their own byte, and otherwise asks a map built once from that table. utf8_to_cp437 walks the
 * text with decode_utf8, one character at a time, and stops at the first invalid encoding or
 * unmappable character. Its message gives either the byte position or the character and its U+
 * number.
 */
#include "formats/code_page_437.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "platform/code_page_437_glyphs.h"

namespace kv::formats {
namespace {

// Checked before the glyph map, so these values give their own byte even though the table shows
// those bytes as graphics.
bool is_control_character(char32_t c) { return c <= 0x1F || c == 0x7F; }

const std::unordered_map<char32_t, unsigned char>& byte_of_character() {
    // Built on first use and kept. It covers bytes 0x01..0xFF only, so byte 0x00 is reached solely
    // through the control-character rule in cp437_byte.
    static const std::unordered_map<char32_t, unsigned char> map = [] {
        std::unordered_map<char32_t, unsigned char> m;
        for (std::size_t b = 0x01; b <= 0xFF; ++b) {
            m[platform::cp437_glyph(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
        }
        return m;
    }();
    return map;
}

// UTF-8 continuation bytes have the top two bits 10.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string describe_unmapped(std::string_view encoded, char32_t character) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string number;
    // Prints the value in hex over six nibbles, skipping leading zeros but always keeping the last
    // four: U+20AC prints as 20AC and U+1F600 as 1F600.
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (character >> shift) & 0xF;
        if (digit != 0 || !number.empty() || shift < 16) number += HEX[digit];
    }
    return "\"" + std::string(encoded) + "\" (U+" + number +
           ") has no code page 437 character; use another character or write the byte as \\xHH";
}

}  // namespace

Utf8Character decode_utf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) return {lead, 1};
    // The lead byte's high bits give the length and its low bits the top of the value; the
    // smallest value for each length is used to refuse overlong forms.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte or any of 0xF8..0xFF cannot start a character.
        return {};
    }
    // A truncated sequence is refused here, before any continuation byte is read, so "\xE2\x95"
    // fails at its lead byte.
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(b)) return {};
        value = (value << 6) | (b & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Refuses overlong forms (C0 AF decodes to 0x2F, below 0x80), values past U+10FFFF and UTF-16
    // surrogates.
    if (value < smallest || value > 0x10FFFF || surrogate) return {};
    return {value, length};
}

char32_t cp437_character(unsigned char byte) { return platform::cp437_glyph(byte); }

std::optional<unsigned char> cp437_byte(char32_t character) {
    if (is_control_character(character)) return static_cast<unsigned char>(character);
    const auto& map = byte_of_character();
    const auto found = map.find(character);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

void append_utf8(std::string& out, char32_t character) { platform::append_utf8(out, character); }

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    platform::append_cp437_glyphs(out, bytes);
    return out;
}

Parsed<std::string> utf8_to_cp437(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character decoded = decode_utf8(text, at);
        // Positions count from 1 and point at the first byte of the character that could not be
        // decoded.
        if (decoded.length == 0) {
            return Parsed<std::string>::failure("invalid UTF-8 at byte " + std::to_string(at + 1));
        }
        const auto byte = cp437_byte(decoded.character);
        if (!byte) {
            return Parsed<std::string>::failure(
                describe_unmapped(text.substr(at, decoded.length), decoded.character));
        }
        bytes += static_cast<char>(*byte);
        at += decoded.length;
    }
    return Parsed<std::string>::success(std::move(bytes));
}

}  // namespace kv::formats
