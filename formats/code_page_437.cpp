#include "formats/code_page_437.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace kv::formats {
namespace {

// The screen graphics of the bytes 0x01..0x1F.
constexpr std::u32string_view LOW_GRAPHICS = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

// The characters of the bytes 0x80..0xFF, sixteen to a row.
constexpr std::u32string_view HIGH_HALF =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

static_assert(LOW_GRAPHICS.size() == 0x1F);
static_assert(HIGH_HALF.size() == 0x80);

constexpr char32_t HOUSE = U'⌂';

constexpr std::array<char32_t, 256> build_table() {
    std::array<char32_t, 256> table{};
    table[0x00] = U' ';
    for (std::size_t b = 0x01; b <= 0x1F; ++b) table[b] = LOW_GRAPHICS[b - 0x01];
    for (std::size_t b = 0x20; b <= 0x7E; ++b) table[b] = static_cast<char32_t>(b);
    table[0x7F] = HOUSE;
    for (std::size_t b = 0x80; b <= 0xFF; ++b) table[b] = HIGH_HALF[b - 0x80];
    return table;
}

constexpr std::array<char32_t, 256> CHARACTER_OF_BYTE = build_table();

bool is_control_character(char32_t c) { return c <= 0x1F || c == 0x7F; }

const std::unordered_map<char32_t, unsigned char>& byte_of_character() {
    static const std::unordered_map<char32_t, unsigned char> map = [] {
        std::unordered_map<char32_t, unsigned char> m;
        for (std::size_t b = 0x01; b <= 0xFF; ++b) {
            m[CHARACTER_OF_BYTE[b]] = static_cast<unsigned char>(b);
        }
        return m;
    }();
    return map;
}

// One decoded UTF-8 character: its value and how many bytes it took; length 0 when the bytes
// at the position are not a valid, shortest-form encoding of a Unicode scalar value.
struct Decoded {
    char32_t character = 0;
    std::size_t length = 0;
};

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(b)) return {};
        value = (value << 6) | (b & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < smallest || value > 0x10FFFF || surrogate) return {};
    return {value, length};
}

std::string describe_unmapped(std::string_view encoded, char32_t character) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string number;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (character >> shift) & 0xF;
        if (digit != 0 || !number.empty() || shift < 16) number += HEX[digit];
    }
    return "\"" + std::string(encoded) + "\" (U+" + number +
           ") has no code page 437 character; use another character or write the byte as \\xHH";
}

}  // namespace

char32_t cp437_character(unsigned char byte) { return CHARACTER_OF_BYTE[byte]; }

std::optional<unsigned char> cp437_byte(char32_t character) {
    if (is_control_character(character)) return static_cast<unsigned char>(character);
    const auto& map = byte_of_character();
    const auto found = map.find(character);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes) append_utf8(out, cp437_character(static_cast<unsigned char>(b)));
    return out;
}

Parsed<std::string> utf8_to_cp437(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode_utf8(text, at);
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
