// The reminder's console output made readable on a modern terminal. The reminder writes code
// page 437 bytes, each line ended by CR LF, and a whole screen as one line of 80-column rows
// that the console wraps by itself. Here every line is cut into rows of 80 bytes (a shorter
// line, or the last piece of a longer one, is a row of its own), each row is converted to
// UTF-8 and ended by "\n".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::formats {

inline constexpr std::size_t CONSOLE_COLUMNS = 80;

// The console bytes as UTF-8 rows. Bytes after the last CR LF form one more line. Never fails.
std::string console_output_as_utf8_rows(std::string_view console_bytes);

// The console bytes with every control byte but the CR LF line ends (0x00..0x1F, 0x7F) made a
// '?', for a terminal that does not take UTF-8: a control byte stored in a task text then
// cannot act on the terminal. Never fails.
std::string console_output_without_control_bytes(std::string_view console_bytes);

// What a run of the reminder wrote, taken apart: the status of the schedule-read error lines
// (" STATUS-CD-INFC = CRER" gives "CRER"), if they came first, and the three message lines of
// the reminder screen (rows 9 to 11, columns 25 to 54) as UTF-8 with trailing spaces removed.
// message is empty when the output holds no reminder screen (the database-missing screen).
struct ReminderOutput {
    std::optional<std::string> read_error;
    std::vector<std::string> message;
};
ReminderOutput read_reminder_output(std::string_view console_bytes);

}  // namespace kv::formats
