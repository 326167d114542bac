/*
 * Builds at compile time a 256-entry table that gives each byte its code page 437 glyph, taken
 * from two string literals, the ASCII range and two single characters, and encodes glyphs as
 * UTF-8. cp437_glyph only looks a byte up in that table, and append_cp437_glyphs passes each
 * looked-up glyph through append_utf8.
 */
#include "platform/code_page_437_glyphs.h"

#include <array>
#include <cstddef>

namespace kv::platform {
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

// These asserts tie the literals to the byte ranges filled below: a glyph added or lost would
// shift every later byte, so the build fails instead.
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

constexpr std::array<char32_t, 256> GLYPH_OF_BYTE = build_table();

}  // namespace

char32_t cp437_glyph(unsigned char byte) { return GLYPH_OF_BYTE[byte]; }

void append_utf8(std::string& out, char32_t c) {
    // One to four bytes by range; for example ⌂, U+2302, is below 0x10000, so it becomes E2 8C 82.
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

void append_cp437_glyphs(std::string& out, std::string_view bytes) {
    // The cast to unsigned char makes bytes above 0x7F index 0x80..0xFF rather than a negative
    // position where char is signed.
    for (const char b : bytes) append_utf8(out, cp437_glyph(static_cast<unsigned char>(b)));
}

}  // namespace kv::platform
