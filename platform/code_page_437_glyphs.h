// The glyph of every code page 437 byte: the character that the byte shows in a cell of the
// reminder's 80-column console, as Unicode, and its UTF-8 for a terminal of today. This is the
// one table of code page 437; kvdb's conversions (formats/code_page_437.h) are built on it.
//
// Every byte has a glyph of its own, the control bytes included, so that text converted here
// holds no byte that a terminal acts on:
//   0x00          a space U+0020 (the console shows a blank cell)
//   0x01..0x1F    ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
//   0x20..0x7E    ASCII
//   0x7F          ⌂
//   0x80..0xFF    Ç ü é ... the accented letters, the box-drawing set (╔ ═ ╗ ║ ...), the Greek
//                 and mathematical signs, ■ and, for 0xFF, the no-break space U+00A0.
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

// The Unicode character that the byte shows.
char32_t cp437_glyph(unsigned char byte);

// The UTF-8 encoding of one Unicode scalar value, appended to out.
void append_utf8(std::string& out, char32_t character);

// The glyphs of the bytes, one for each byte, appended to out as UTF-8.
void append_cp437_glyphs(std::string& out, std::string_view bytes);

}  // namespace kv::platform
