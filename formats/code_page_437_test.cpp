/*
 * Tests the code page 437 translation: bytes shown as their screen characters, the round trip of
 * all 256 bytes, control characters read as their own byte, and the messages for unmappable
 * characters and invalid UTF-8.
 */
#include "formats/code_page_437.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::formats {
namespace {

// All 256 byte values in order, starting with 0x00.
std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(CodePage437, ShowsBytesAsTheirScreenCharacters) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"\xC9\xCD\xBB\xBA", "╔═╗║"},
        {"\xC8\xCD\xBC", "╚═╝"},
        {"Oil 10W", "Oil 10W"},
        {"\x01\x02\x0D\x1F", "☺☻♪▼"},
        {"\x7F", "⌂"},
        {"\x80\x81\x82\x99\x9A", "ÇüéÖÜ"},
        {"\xAB\xB0\xB1\xB2\xDB", "½░▒▓█"},
        {"\xE1\xE3\xF8\xFD\xFE", "ßπ°²■"},
        {"\xFF", "\u00A0"},
        {std::string("a\0b", 3), "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_to_utf8(c.bytes), c.shown) << c.shown;
}

TEST(CodePage437, EveryByteButZeroComesBackFromItsCharacter) {
    std::string expected = every_byte();
    // Byte 0x00 shows as a space and so comes back as 0x20; every other byte must come back as
    // itself.
    expected[0] = ' ';
    const auto back = utf8_to_cp437(cp437_to_utf8(every_byte()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), expected);
}

TEST(CodePage437, ControlCharactersReadAsTheirOwnByte) {
    // The literal holds a null, so its length must be given explicitly.
    const auto bytes = utf8_to_cp437(std::string("\0\t\x1F\x7F", 4));
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes.value(), std::string("\0\t\x1F\x7F", 4));
}

TEST(CodePage437, CharacterWithoutByteIsNamed) {
    const struct {
        std::string text;
        std::string named;
    } cases[] = {
        {"Oil €5", "\"€\" (U+20AC)"},
        {"ok 😀", "\"😀\" (U+1F600)"},
        {"Straße ÿ ŷ", "\"ŷ\" (U+0177)"},
    };
    for (const auto& c : cases) {
        const auto bytes = utf8_to_cp437(c.text);
        ASSERT_FALSE(bytes) << c.text;
        EXPECT_NE(bytes.error().find(c.named), std::string::npos) << bytes.error();
    }
}

// The position reported is the first byte of the bad character, so a cut-short three-byte form is
// reported at its lead byte.
TEST(CodePage437, InvalidUtf8IsRefusedWithItsPosition) {
    const struct {
        std::string text;
        std::string position;
    } cases[] = {
        {"ab\xC3", "byte 3"},              // cut short
        {"\x80", "byte 1"},                // stray continuation byte
        {"a\xC0\xAF", "byte 2"},           // overlong '/'
        {"\xED\xA0\x80", "byte 1"},        // surrogate
        {"xy\xF4\x90\x80\x80", "byte 3"},  // beyond U+10FFFF
        {"\xE2\x95", "byte 1"},            // three-byte form cut short
        {"\xFF", "byte 1"},
    };
    for (const auto& c : cases) {
        const auto bytes = utf8_to_cp437(c.text);
        ASSERT_FALSE(bytes) << c.position;
        EXPECT_EQ(bytes.error(), "invalid UTF-8 at " + c.position);
    }
}

}  // namespace
}  // namespace kv::formats
