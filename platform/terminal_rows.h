// The console's output as a terminal of today shows it. The console writes code page 437 bytes
// and leaves it to an 80-column console to wrap a long line (a whole screen is one line); a
// terminal of today takes UTF-8 and acts on control bytes. Here each line that the console
// writes (what one write line puts out: the write text pieces before it, then its own text) is
// cut into rows of 80 bytes, every byte becomes its glyph (code_page_437_glyphs.h), and each
// row ends with "\n"; an empty line is a lone "\n". Hence no byte of the rows but those "\n" is
// below 0x20 or is 0x7F, whatever the console was given: a CR or LF inside a task text shows
// as ♪ or ◙ and never ends a row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::platform {

// The width of the console that the reminder's screens are made for.
inline constexpr std::size_t CONSOLE_COLUMNS = 80;

// Turns the lines of one console, piece by piece as they are written, into rows.
class TerminalRows {
  public:
    // Appends to out the bytes written on the current line, a "\n" ending each row that they
    // fill when more bytes follow it.
    void add_text(std::string& out, std::string_view bytes);

    // Appends to out what write line puts out for text: text without its trailing spaces
    // (console.h, line_text) on the current line, then the "\n" of the line's last row (of an
    // empty row when the line is empty).
    void add_line(std::string& out, std::string_view text);

  private:
    std::size_t column_ = 0;  // bytes in the current row so far
};

}  // namespace kv::platform
