#include "reminder/screen_reading.h"

#include "platform/console.h"
#include "reminder/screens.h"

namespace kv::reminder {
namespace {

// What the console writes for one line of text: the text without its trailing spaces, then the
// line end.
std::string written_line(std::string_view text) {
    platform::CapturingConsole console;
    console.write_line(text);
    return console.bytes();
}

}  // namespace

ReminderOutput read_reminder_output(std::string_view console_bytes) {
    static const std::string line_end = written_line("");
    static const std::string read_error_line = written_line(BAD_RETURN_LINE);
    // Every reminder screen is written with the same length: its last row is the frame's.
    static const std::size_t reminder_screen_length =
        written_line(reminder_screen_image(MessageLines{})).size();

    ReminderOutput output;
    std::string_view rest = console_bytes;
    if (rest.starts_with(read_error_line)) {
        rest.remove_prefix(read_error_line.size());
        const std::size_t end = rest.find(line_end);
        if (rest.starts_with(STATUS_LABEL) && end != std::string_view::npos) {
            output.read_error =
                std::string(rest.substr(STATUS_LABEL.size(), end - STATUS_LABEL.size()));
            rest.remove_prefix(end + line_end.size());
        }
    }
    if (rest.size() != reminder_screen_length) return output;
    for (std::size_t row = FIRST_MESSAGE_ROW; row < FIRST_MESSAGE_ROW + MESSAGE_ROWS; ++row) {
        const std::size_t at = (row - 1) * SCREEN_COLUMNS + MESSAGE_FIRST_COLUMN - 1;
        output.message.emplace_back(rest.substr(at, MESSAGE_LINE_LENGTH));
    }
    return output;
}

}  // namespace kv::reminder
