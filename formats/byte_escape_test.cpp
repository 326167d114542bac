#include "formats/byte_escape.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace kv::formats {
namespace {

std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(ByteEscape, BytesFormIsPlainAsciiWithUpperCaseHex) {
    const struct {
        std::string bytes;
        std::string escaped;
    } cases[] = {
        {"CHANGE OIL  ", "CHANGE OIL  "},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\KV", "C:\\\\KV"},
        {std::string("\0\x1F", 2), "\\x00\\x1F"},
        {"\x7F\x80\xAB\xFF", "\\x7F\\x80\\xAB\\xFF"},
        {" ~", " ~"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_bytes(c.bytes), c.escaped);
}

TEST(ByteEscape, Cp437FormShowsVisibleCharactersAndEscapesTheRest) {
    const struct {
        std::string bytes;
        std::string escaped;
    } cases[] = {
        {"\x82t\x82", "été"}, {"\xC9\xCD\xBB", "╔═╗"}, {"\x01\x0D\x7F", "\\x01\\x0D\\x7F"},
        {"\xFF", "\\xFF"},    {"a\"\\", "a\\\"\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_bytes(c.bytes, EscapeForm::CP437), c.escaped);
}

TEST(ByteEscape, SpanAndStringGiveTheSameText) {
    const std::array<unsigned char, 4> bytes{'A', 0x00, '"', 0xE9};
    EXPECT_EQ(escape_bytes(bytes), "A\\x00\\\"\\xE9");
    EXPECT_EQ(quote_bytes(bytes, EscapeForm::CP437), "\"A\\x00\\\"Θ\"");
}

TEST(ByteEscape, EveryByteSurvivesBothForms) {
    std::mt19937 random(437);
    std::vector<std::string> samples{every_byte(), "", "\\x41", "\\\"", "\"\\"};
    for (int i = 0; i < 200; ++i) {
        std::string bytes(random() % 60, '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);
        samples.push_back(bytes);
    }
    for (const EscapeForm form : {EscapeForm::BYTES, EscapeForm::CP437}) {
        for (const std::string& bytes : samples) {
            const auto back = unescape_bytes(escape_bytes(bytes, form), form);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(back.value(), bytes);
        }
    }
}

TEST(ByteEscape, UnescapeReadsEscapesAndLiteralBytes) {
    const struct {
        EscapeForm form;
        std::string body;
        std::string bytes;
    } cases[] = {
        {EscapeForm::BYTES, "\\xab\\xAB\\x0a", "\xAB\xAB\x0A"},
        {EscapeForm::BYTES, "\\\\x41", "\\x41"},
        {EscapeForm::BYTES, "a\"b", "a\"b"},  // a bare quote inside a body stands for itself
        {EscapeForm::BYTES, "\x82\xFF\t", "\x82\xFF\t"},
        {EscapeForm::CP437, "été ☺ ½\u00A0", "\x82t\x82 \x01 \xAB\xFF"},
        {EscapeForm::CP437, "\\xC9═\\\\", "\xC9\xCD\\"},
    };
    for (const auto& c : cases) {
        const auto bytes = unescape_bytes(c.body, c.form);
        ASSERT_TRUE(bytes) << c.body << ": " << bytes.error();
        EXPECT_EQ(bytes.value(), c.bytes) << c.body;
    }
}

TEST(ByteEscape, UnescapeRefusesBadEscapes) {
    const struct {
        EscapeForm form;
        std::string body;
        std::string message_part;
    } cases[] = {
        {EscapeForm::BYTES, "abc\\", "a backslash ends the string"},
        {EscapeForm::BYTES, "\\x4", "two hex digits"},
        {EscapeForm::BYTES, "\\xG1", "two hex digits"},
        {EscapeForm::BYTES, "\\x 1", "two hex digits"},
        {EscapeForm::BYTES, "line\\n", "unknown escape \\n"},
        {EscapeForm::BYTES, "\\X41", "unknown escape \\X"},
        {EscapeForm::BYTES, "\\\x01", "unknown escape \\ followed by the byte \\x01"},
        {EscapeForm::CP437, "5 €", "U+20AC"},
        {EscapeForm::CP437, "\\x41\xC3", "invalid UTF-8"},
    };
    for (const auto& c : cases) {
        const auto bytes = unescape_bytes(c.body, c.form);
        ASSERT_FALSE(bytes) << c.body;
        EXPECT_NE(bytes.error().find(c.message_part), std::string::npos) << bytes.error();
    }
}

TEST(ByteEscape, ReadQuotedStringStopsAtTheClosingQuote) {
    const struct {
        std::string text;
        std::string bytes;
        std::size_t length;
    } cases[] = {
        {"\"abc\" tag=1", "abc", 5}, {"\"a\\\"b\"c", "a\"b", 6},
        {"\"a\\\\\" x", "a\\", 5},   {"\"\"", "", 2},
        {"\"\\x22\"\"", "\"", 6},
    };
    for (const auto& c : cases) {
        const auto quoted = read_quoted_string(c.text);
        ASSERT_TRUE(quoted) << c.text << ": " << quoted.error();
        EXPECT_EQ(quoted.value().bytes, c.bytes) << c.text;
        EXPECT_EQ(quoted.value().length, c.length) << c.text;
    }
}

TEST(ByteEscape, ReadQuotedStringRefusesBrokenStrings) {
    const struct {
        std::string text;
        std::string message_part;
    } cases[] = {
        {"abc", "double-quoted string was expected"},
        {"", "double-quoted string was expected"},
        {"\"abc", "closing double quote is missing"},
        {"\"abc\\\"", "closing double quote is missing"},
        {"\"abc\\", "closing double quote is missing"},
        {"\"a\\qb\"", "unknown escape \\q"},
    };
    for (const auto& c : cases) {
        const auto quoted = read_quoted_string(c.text);
        ASSERT_FALSE(quoted) << c.text;
        EXPECT_NE(quoted.error().find(c.message_part), std::string::npos) << quoted.error();
    }
}

}  // namespace
}  // namespace kv::formats
