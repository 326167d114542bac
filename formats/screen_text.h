// The reminder's console output read back: the reminder writes code page 437 bytes, each line
// ended by CR LF, and a whole screen as one line of 80-column rows that the console wraps by
// itself. (Its UTF-8 rows for a terminal are made as it writes, platform/terminal_rows.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_rows.h"

namespace kv::formats {

inline constexpr std::size_t CONSOLE_COLUMNS = platform::CONSOLE_COLUMNS;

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
