/*
 * Checks to_nfc on decomposed, composed, uncomposable, invalid and empty text. Checks
 * first_control_character on C0, DEL, C1 and control-free text, and unicode_name's format.
 */
#include "formats/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::formats {
namespace {

// "x" plus U+0338 has no composed form and stays as it is. "bad \xC3" is cut off mid-sequence and
// comes back unchanged rather than being repaired.
TEST(ToNfc, ComposesWhatHasAComposedForm) {
    const struct {
        std::string text;
        std::string nfc;
    } cases[] = {
        {"Cafe\xCC\x81", "Caf\xC3\xA9"},  // e + U+0301 -> é
        {"U\xCC\x88"
         "bung",
         "\xC3\x9C"
         "bung"},                        // U + U+0308 -> Ü
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},  // already composed
        {"plain ASCII", "plain ASCII"},
        {"x\xCC\xB8", "x\xCC\xB8"},  // no composed form: kept
        {"bad \xC3", "bad \xC3"},    // invalid UTF-8: unchanged
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_nfc(c.text), c.nfc) << c.text;
}

// "\xC2\x85" is U+0085, a C1 control, so it is found. In the last case, the invalid byte 0xC3 is
// skipped and the scan still finds the BEL after it. unicode_name pads to at least four hex
// digits.
TEST(FirstControlCharacter, FindsC0DeleteAndC1) {
    const struct {
        std::string text;
        std::optional<char32_t> control;
    } cases[] = {
        {"\x1B[31mred", U'\x1B'},
        {"tab\there", U'\t'},
        {"del\x7F", U'\x7F'},
        {"c1 \xC2\x85", U'\x85'},
        {"Caf\xC3\xA9 \xE2\x99\xAA", std::nullopt},
        {"", std::nullopt},
        {"bad \xC3 then \x07", U'\x07'},
    };
    for (const auto& c : cases) EXPECT_EQ(first_control_character(c.text), c.control) << c.text;
    EXPECT_EQ(unicode_name(U'\x1B'), "U+001B");
    EXPECT_EQ(unicode_name(U'\x20AC'), "U+20AC");
}

}  // namespace
}  // namespace kv::formats
