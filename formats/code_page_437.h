// Code page 437, the single-byte character set of the reminder's screens and of every text the
// database holds, and its translation to and from Unicode (UTF-8), so that kvdb can show a
// screen or a task text on a modern terminal and read a text that a user typed in an editor.
//
// Each byte has one Unicode character, the glyph the byte shows on a code page 437 screen, as
// the console's own table gives it (platform/code_page_437_glyphs.h): 0x00 a space (see below),
// 0x01..0x1F the screen graphics ☺ ☻ ♥ ... ▼, 0x20..0x7E ASCII, 0x7F ⌂, 0x80..0xFF Ç ü é ...,
// the box-drawing set (╔ ═ ╗ ║ ...), ■ and, for 0xFF, the no-break space U+00A0.
//
// Reading Unicode back: every character of the table gives its byte. In addition the control
// characters U+0000..U+001F and U+007F give the byte of the same value (so U+0000 is the way to
// write the byte 0x00, and a tab typed in an editor is the byte 0x09). Hence every byte but 0x00
// survives cp437_to_utf8 followed by utf8_to_cp437; 0x00 comes back as 0x20.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formats/parse_result.h"

namespace kv::formats {

// The Unicode character that the byte shows (0x00 shows as U+0020).
char32_t cp437_character(unsigned char byte);

// The byte of a Unicode character, or nothing when code page 437 has no such character.
std::optional<unsigned char> cp437_byte(char32_t character);

// The UTF-8 encoding of one Unicode scalar value, appended to out.
void append_utf8(std::string& out, char32_t character);

// One character of UTF-8 text: its value and how many bytes it takes.
struct Utf8Character {
    char32_t character = 0;
    std::size_t length = 0;  // 0: not a character
};

// The character whose encoding begins at byte at of text (at < text.size()); length 0 when the
// bytes there are not a valid, shortest-form UTF-8 encoding of a Unicode scalar value.
Utf8Character decode_utf8(std::string_view text, std::size_t at);

// The bytes as UTF-8 text, one character per byte. Never fails.
std::string cp437_to_utf8(std::string_view bytes);

// UTF-8 text as code page 437 bytes, one byte per character.
// Fails when the text is not valid UTF-8 ("invalid UTF-8 at byte N", counted from 1) or when a
// character has no byte (the message quotes the first such character and its U+ number).
Parsed<std::string> utf8_to_cp437(std::string_view text);

}  // namespace kv::formats
