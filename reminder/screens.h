// Everything the reminder writes to the console: the 15-row reminder screen, the 10-row
// database-missing screen, the no-maintenance texts and the two schedule-read error lines.
// Screens are fixed images of 80-character rows in code page 437, written as one line each.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "reminder/evaluate_schedule.h"

namespace kv::reminder {

inline constexpr std::size_t SCREEN_COLUMNS = platform::CONSOLE_COLUMNS;
inline constexpr std::size_t REMINDER_SCREEN_ROWS = 15;
inline constexpr std::size_t DATABASE_MISSING_SCREEN_ROWS = 10;

// Where the reminder screen shows the three message lines: rows 9 to 11, from column 25.
inline constexpr std::size_t FIRST_MESSAGE_ROW = 9;
inline constexpr std::size_t MESSAGE_ROWS = 3;
inline constexpr std::size_t MESSAGE_FIRST_COLUMN = 25;

// The schedule-read error lines (write_schedule_read_error_lines): the first line, and the
// start of the second, which the status follows.
inline constexpr std::string_view BAD_RETURN_LINE = " BAD RETURN AFTER SETUP GET";
inline constexpr std::string_view STATUS_LABEL = " STATUS-CD-INFC = ";

// "No Kelvaquist maintenance", "   has been scheduled!   ", "  (no maintenance due)   ",
// each followed by five spaces.
MessageLines no_maintenance_texts();

// The reminder screen image (1200 bytes) with the three message lines placed in rows 9-11.
std::string reminder_screen_image(const MessageLines& lines);

// The database-missing screen image (800 bytes).
const std::string& database_missing_screen_image();

// Each screen goes out as one write line: the image without its trailing spaces, then CR LF.
void write_reminder_screen(platform::Console& console, const MessageLines& lines);
void write_database_missing_screen(platform::Console& console);

// BAD_RETURN_LINE, then STATUS_LABEL and the four status characters (without trailing spaces),
// each line ended by CR LF.
void write_schedule_read_error_lines(platform::Console& console, std::string_view io_status);

}  // namespace kv::reminder
