/*
 * Cuts each console line into 80-byte glyph rows; column_ carries the fill across add_text calls,
 * and add_line ends the line and resets it.
 */
#include "platform/terminal_rows.h"

#include <algorithm>

#include "platform/code_page_437_glyphs.h"
#include "platform/console.h"

namespace kv::platform {

void TerminalRows::add_text(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        // The row break waits until another byte arrives, so an exactly full row is not followed
        // by an empty one.
        if (column_ == CONSOLE_COLUMNS) {
            out += '\n';
            column_ = 0;
        }
        const std::size_t taken = std::min(bytes.size(), CONSOLE_COLUMNS - column_);
        append_cp437_glyphs(out, bytes.substr(0, taken));
        column_ += taken;
        bytes.remove_prefix(taken);
    }
}

void TerminalRows::add_line(std::string& out, std::string_view text) {
    add_text(out, line_text(text));
    out += '\n';
    column_ = 0;
}

}  // namespace kv::platform
