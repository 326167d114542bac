// Unicode text as users type it, made ready to be matched against code page 437: the same
// letter can arrive composed (é, U+00E9) or decomposed (e followed by U+0301, as many keyboards
// and macOS produce), and only the composed form has a code page 437 byte. Normalisation uses
// libunistring (a Debian library that keeps the Unicode tables up to date), not tables of our
// own. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::formats {

// The UTF-8 text in Unicode normalisation form C (composed). A text that is not valid UTF-8 is
// returned unchanged, so the reader that comes next can say where it goes wrong.
std::string to_nfc(std::string_view utf8);

// The first control character of a UTF-8 text (U+0000..U+001F, U+007F..U+009F), or nothing.
// Invalid UTF-8 sequences are skipped.
std::optional<char32_t> first_control_character(std::string_view utf8);

// "U+001B" for a character.
std::string unicode_name(char32_t character);

}  // namespace kv::formats
