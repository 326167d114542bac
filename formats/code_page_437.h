// Code page 437, the single-byte character set of the reminder's screens and of every text the
// database holds, and its translation to and from Unicode (UTF-8), so that kvdb can show a
// screen or a task text on a modern terminal and read a text that a user typed in an editor.
//
// Each byte has one Unicode character, the one the byte shows on a code page 437 screen:
//   0x00          shown as a space U+0020 (the screen shows a blank cell); see below
//   0x01..0x1F    the screen graphics ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
//   0x20..0x7E    ASCII
//   0x7F          ⌂
//   0x80..0xFF    Ç ü é ... the accented letters, the box-drawing set (╔ ═ ╗ ║ ...), the Greek
//                 and mathematical signs, ■ and, for 0xFF, the no-break space U+00A0.
//
// Reading Unicode back: every character of the table gives its byte. In addition the control
// characters U+0000..U+001F and U+007F give the byte of the same value (so U+0000 is the way to
// write the byte 0x00, and a tab typed in an editor is the byte 0x09). Hence every byte but 0x00
// survives cp437_to_utf8 followed by utf8_to_cp437; 0x00 comes back as 0x20.
#pragma once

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

// The bytes as UTF-8 text, one character per byte. Never fails.
std::string cp437_to_utf8(std::string_view bytes);

// UTF-8 text as code page 437 bytes, one byte per character.
// Fails when the text is not valid UTF-8 ("invalid UTF-8 at byte N", counted from 1) or when a
// character has no byte (the message quotes the first such character and its U+ number).
Parsed<std::string> utf8_to_cp437(std::string_view text);

}  // namespace kv::formats
