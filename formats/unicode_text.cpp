/*
 * Wraps libunistring to put UTF-8 text into NFC, find its first C0 or C1 control character, and
 * name a character as "U+XXXX".
 */
#include "formats/unicode_text.h"

#include <uninorm.h>
#include <unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kv::formats {

std::string to_nfc(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    // u8_check returns null only for valid UTF-8. Invalid text is returned as it came, without
    // normalising.
    if (u8_check(bytes, utf8.size()) != nullptr) return std::string(utf8);
    std::size_t length = 0;
    // With a null result buffer, u8_normalize allocates the result with malloc, so it is released
    // with std::free. On failure it returns null and the input is returned unchanged.
    const std::unique_ptr<uint8_t, decltype(&std::free)> normalised(
        u8_normalize(UNINORM_NFC, bytes, utf8.size(), nullptr, &length), &std::free);
    if (!normalised) return std::string(utf8);
    return std::string(reinterpret_cast<const char*>(normalised.get()), length);
}

std::optional<char32_t> first_control_character(std::string_view utf8) {
    const auto* at = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto* end = at + utf8.size();
    while (at < end) {
        ucs4_t character = 0;
        // u8_mbtoucr gives a negative length for an invalid or cut-off sequence. Skipping one byte
        // then resumes the scan at the next possible start.
        const int length = u8_mbtoucr(&character, at, static_cast<std::size_t>(end - at));
        if (length <= 0) {
            ++at;
            continue;
        }
        if (character <= 0x1F || (character >= 0x7F && character <= 0x9F)) return character;
        at += length;
    }
    return std::nullopt;
}

std::string unicode_name(char32_t character) {
    // 16 bytes hold "U+", up to 8 hex digits of a char32_t and the terminating NUL.
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

}  // namespace kv::formats
