/*
 * Tests the byte escaping rules. Fixed cases pin the exact text of the BYTES and CP437 forms.
 * Seeded random samples check that escaping and then unescaping gives back the same bytes in both
 * forms. They also check that escape_for_message output reads back to the input and holds no byte
 * a terminal acts on. Further cases cover the refusals of unescape_bytes and read_quoted_string,
 * and NFC composition and control-character refusal when CP437 text is read. read_message_form and
 * acts_on_a_terminal are local helpers that check the message form independently of the code under
 * test.
 */
#include "formats/byte_escape.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/code_page_437.h"

namespace kv::formats {
namespace {

// All 256 byte values in ascending order, so one sample reaches every branch of the escaping.
std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(ByteEscape, BytesFormIsPlainAsciiWithUpperCaseHex) {
    // Trailing spaces and the range edges ' ' and '~' stay as written; only quote, backslash and
    // bytes outside 0x20..0x7E change, always as upper-case \xHH.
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
    // 0x82 is é and 0xC9 0xCD 0xBB are box pieces in code page 437. 0xFF has a character but still
    // gives \xFF, as do control bytes and 0x7F.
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
    // The same byte 0xE9 is \xE9 in the BYTES form but its code page 437 character in the CP437
    // form.
    EXPECT_EQ(quote_bytes(bytes, EscapeForm::CP437), "\"A\\x00\\\"Θ\"");
}

TEST(ByteEscape, EveryByteSurvivesBothForms) {
    // The fixed seed gives the same samples on every run, so a failure can be reproduced. The
    // fixed samples are raw bytes that look like escapes, whose backslashes and quotes must come
    // back unchanged.
    std::mt19937 random(437);
    std::vector<std::string> samples{every_byte(), "", "\\x41", "\\\"", "\"\\"};
    for (int i = 0; i < 200; ++i) {
        std::string bytes(random() % 60, '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);
        samples.push_back(bytes);
    }
    for (const EscapeForm form : {EscapeForm::BYTES, EscapeForm::CP437}) {
        for (const std::string& bytes : samples) {
            // Whatever escape_bytes writes in a form, unescape_bytes in the same form must accept
            // and turn back into exactly the input.
            const auto back = unescape_bytes(escape_bytes(bytes, form), form);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(back.value(), bytes);
        }
    }
}

TEST(EscapeForMessage, KeepsPrintableUtf8AndEscapesWhatATerminalActsOn) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"KV.DAT", "KV.DAT"},
        {"D\xC3\xA9tartrage \xE2\x99\xAA.DAT", "D\xC3\xA9tartrage \xE2\x99\xAA.DAT"},
        {"\x1B]0;PWNED\x07\x1B[2J.DAT", R"(\x1B]0;PWNED\x07\x1B[2J.DAT)"},
        {std::string("a\0b\n\r\t\x7F", 7), R"(a\x00b\x0A\x0D\x09\x7F)"},
        {"c1 \x9B"
         "2J",
         R"(c1 \x9B2J)"},  // a lone C1 byte
        {"c1 \xC2\x9B"
         "2J \xC2\x85",
         R"(c1 \xC2\x9B2J \xC2\x85)"},             // C1 as UTF-8
        {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},  // U+00A0, U+00A9 stay
        {"cut \xC3( \xED\xA0\x80 \xFF", R"(cut \xC3( \xED\xA0\x80 \xFF)"},
        {R"(C:\KV\)", R"(C:\KV\)"},      // a backslash alone stays alone
        {R"(\x41 \\)", R"(\\x41 \\\)"},  // before x or a backslash it is doubled
        {"\\\x1B", R"(\\\x1B)"},         // and before an escaped byte
        {"", ""},
    };
    // Each failure prints the expected text rather than the input, since the raw input may hold
    // bytes that a terminal acts on.
    for (const auto& c : cases) EXPECT_EQ(escape_for_message(c.text), c.shown) << c.shown;

    // A typed body keeps its backslashes: there they begin its own escapes.
    EXPECT_EQ(escape_typed_body_for_message("\\x1B[31m\x1B[0m Caf\xC3\xA9\t\\\\"),
              R"(\x1B[31m\x1B[0m Caf)"
              "\xC3\xA9"
              R"(\x09\\)");
}

// The bytes that a message's escaped text stands for: \\ and \xHH read back, any other
// backslash stands for itself.
std::string read_message_form(std::string_view shown) {
    std::string bytes;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        // A doubled backslash is consumed first, so in \\x41 the pair gives one backslash and x41
        // stays literal; this reads back right only because escape_for_message doubles a backslash
        // before x.
        if (shown.substr(at, 2) == R"(\\)") {
            bytes += '\\';
            ++at;
        } else if (shown.substr(at, 2) == R"(\x)" && at + 4 <= shown.size()) {
            // The at + 4 bound guarantees both digit characters exist; stoi in base 16 turns them
            // into the byte.
            bytes +=
                static_cast<char>(std::stoi(std::string(shown.substr(at + 2, 2)), nullptr, 16));
            // Together with the loop's ++at this skips all four characters of \xHH.
            at += 3;
        } else {
            bytes += shown[at];
        }
    }
    return bytes;
}

// Whether text holds a byte that a terminal acts on: a control byte, a C1 control in UTF-8, or
// a byte that is not valid UTF-8.
bool acts_on_a_terminal(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character decoded = decode_utf8(text, at);
        const char32_t c = decoded.character;
        // decode_utf8 gives length 0 for a byte that does not start valid UTF-8. Such bytes count
        // as acting on a terminal, as do characters below 0x20 and those in 0x7F..0x9F.
        if (decoded.length == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        at += decoded.length;
    }
    return false;
}

TEST(EscapeForMessage, AnyBytesGiveTerminalSafeTextThatReadsBackUnambiguously) {
    std::mt19937 random(1981);
    std::vector<std::string> samples{every_byte()};
    // The alphabet mixes backslash, x and hex digits with ESC, BEL, a lone 0x9B, UTF-8 lead bytes
    // and continuation bytes. Random strings over it often form escape look-alikes, C1 controls in
    // UTF-8 and broken sequences.
    const std::string alphabet = "\\x41\x1B\x07\x9B\xC2\xC3\xA9\x85\xE2\x99\xAA ";
    for (int i = 0; i < 500; ++i) {
        std::string bytes(random() % 24, '\0');
        for (char& b : bytes) b = alphabet[random() % alphabet.size()];
        samples.push_back(bytes);
    }
    for (const std::string& bytes : samples) {
        const std::string shown = escape_for_message(bytes);
        // Two properties hold for every sample: the message form reads back to exactly the input,
        // and none of its bytes acts on a terminal.
        EXPECT_EQ(read_message_form(shown), bytes) << shown;
        EXPECT_FALSE(acts_on_a_terminal(shown)) << shown;
    }
}

TEST(ByteEscape, UnescapeReadsEscapesAndLiteralBytes) {
    // Hex digits are read in either case. In BYTES a bare quote, 0x82, 0xFF and a tab pass through
    // as they are. In CP437, ☺ becomes 0x01 and the no-break space 0xFF, and escapes still apply
    // between typed characters.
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
    // \X is unknown because only lower-case x begins a byte escape. The euro sign has no code page
    // 437 byte and is named by its code point. A lone 0xC3 after an escape is caught when the run
    // after the escape is flushed.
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
    // length counts both quotes. In the last case \x22 yields a quote byte, while the text's third
    // quote is left unread after the string.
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

namespace kv::formats {
namespace {

TEST(ByteEscapeTypedText, ComposedBeforeMatchingAndControlCharactersRefused) {
    // Reading CP437 composes to NFC first, so e with a combining acute and the precomposed é both
    // give 0x82. Raw controls, including a C1 control in UTF-8, are refused, while the same byte
    // written \x1B is kept. A combining mark with nothing to compose with has no byte and is
    // refused.
    const struct {
        std::string typed;
        std::optional<std::string> bytes;  // nothing: refused
        std::string message;               // part of the refusal
    } cases[] = {
        {"Cafe\xCC\x81", std::string("Caf\x82"), ""},  // e + combining acute: é, 0x82
        {"Caf\xC3\xA9", std::string("Caf\x82"), ""},   // already composed
        {"U\xCC\x88"
         "bung",
         std::string("\x9A"
                     "bung"),
         ""},
        {"\x1B[31mred", std::nullopt, "the control character U+001B"},
        {"tab\there", std::nullopt, "the control character U+0009"},
        {"c1\xC2\x9B", std::nullopt, "the control character U+009B"},
        {"\\x1B[31mred", std::string("\x1B[31mred"), ""},  // written as an escape: kept
        {"x\xCC\xB8", std::nullopt, "U+0338"},             // no composed form, no byte
    };
    for (const auto& c : cases) {
        const auto bytes = unescape_bytes(c.typed, EscapeForm::CP437);
        SCOPED_TRACE(c.typed);
        // ok() must match whether bytes were expected, so an unexpected success or failure stops
        // the test before value() is compared.
        ASSERT_EQ(bytes.ok(), c.bytes.has_value()) << bytes.error();
        if (bytes) {
            EXPECT_EQ(bytes.value(), *c.bytes);
        } else {
            EXPECT_NE(bytes.error().find(c.message), std::string::npos) << bytes.error();
        }
    }
    // The BYTES form takes every byte as it stands.
    EXPECT_EQ(unescape_bytes("a\tb", EscapeForm::BYTES).value(), "a\tb");
}

}  // namespace
}  // namespace kv::formats
