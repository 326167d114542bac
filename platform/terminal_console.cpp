/*
 * Sends each write as glyph rows in one put; rows_ keeps the column across calls, so text pieces
 * and the line after them share rows.
 */
#include "platform/terminal_console.h"

#include <unistd.h>

#include <string>

namespace kv::platform {

void TerminalConsole::write_text(std::string_view text) {
    std::string rows;
    rows_.add_text(rows, text);
    put(rows);
}

void TerminalConsole::write_line(std::string_view text) {
    std::string rows;
    rows_.add_line(rows, text);
    put(rows);
}

void TerminalConsole::put(std::string_view bytes) { put_on_standard_output(bytes); }

std::unique_ptr<Console> standard_output_console() {
    // isatty gives 1 only for a terminal; a pipe, a file or an error gets the raw bytes.
    if (::isatty(STDOUT_FILENO) == 1) return std::make_unique<TerminalConsole>();
    return std::make_unique<StandardOutputConsole>();
}

}  // namespace kv::platform
