/*
 * Splits what the reminder wrote on its console into the status of a leading read error and the
 * three message rows of its reminder screen. The read-error lines are taken off only when the
 * fixed first line is followed by a STATUS line ending in CR LF. What remains must be exactly one
 * reminder screen long; any other length, such as the database-missing screen or empty output,
 * leaves message empty.
 */
#include "formats/screen_text.h"

#include "formats/code_page_437.h"

namespace kv::formats {
namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view READ_ERROR_LINE = " BAD RETURN AFTER SETUP GET\r\n";
constexpr std::string_view STATUS_TEXT = " STATUS-CD-INFC = ";
// The length of one reminder screen as written: 15 rows of CONSOLE_COLUMNS less 9, plus CR LF.
// With 80 columns that is 1200 - 9 + 2 = 1193 bytes.
constexpr std::size_t REMINDER_SCREEN_LENGTH = 15 * CONSOLE_COLUMNS - 9 + LINE_END.size();
constexpr std::size_t FIRST_MESSAGE_ROW = 9, MESSAGE_ROWS = 3;
constexpr std::size_t MESSAGE_COLUMN = 25, MESSAGE_LENGTH = 30;

// A text of only spaces becomes empty, since find_last_not_of then gives npos.
std::string without_trailing_spaces(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

ReminderOutput read_reminder_output(std::string_view console_bytes) {
    ReminderOutput output;
    std::string_view rest = console_bytes;
    if (rest.starts_with(READ_ERROR_LINE)) {
        rest.remove_prefix(READ_ERROR_LINE.size());
        const std::size_t end = rest.find(LINE_END);
        // Without a STATUS line ending in CR LF, read_error stays unset and the bytes after the
        // first line are still checked as a screen.
        if (rest.starts_with(STATUS_TEXT) && end != std::string_view::npos) {
            output.read_error =
                std::string(rest.substr(STATUS_TEXT.size(), end - STATUS_TEXT.size()));
            rest.remove_prefix(end + LINE_END.size());
        }
    }
    if (rest.size() != REMINDER_SCREEN_LENGTH) return output;
    for (std::size_t row = FIRST_MESSAGE_ROW; row < FIRST_MESSAGE_ROW + MESSAGE_ROWS; ++row) {
        // The screen is one line of wrapped rows, so row r, column c (both from 1) is at (r - 1) *
        // CONSOLE_COLUMNS + c - 1. For example, row 9, column 25 is at 8 * 80 + 24 = 664.
        const std::string_view line =
            rest.substr((row - 1) * CONSOLE_COLUMNS + MESSAGE_COLUMN - 1, MESSAGE_LENGTH);
        output.message.push_back(without_trailing_spaces(cp437_to_utf8(line)));
    }
    return output;
}

}  // namespace kv::formats
