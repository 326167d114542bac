// The reminder's console output read back, for a tool that runs the reminder on a captured
// console and says what it showed. It reads the screens and lines of screens.h as the console
// writes them, so it finds each part where the reminder puts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::reminder {

// What a run of the reminder wrote, taken apart: the status of the schedule-read error lines
// (STATUS_LABEL followed by "CRER" gives "CRER"), if they came first, and the three message
// lines of the reminder screen, each the 30 code page 437 bytes the screen shows. message is
// empty when the output holds no reminder screen (the database-missing screen, or anything
// else).
struct ReminderOutput {
    std::optional<std::string> read_error;
    std::vector<std::string> message;
};
ReminderOutput read_reminder_output(std::string_view console_bytes);

}  // namespace kv::reminder
