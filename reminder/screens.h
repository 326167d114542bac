// Everything the reminder writes to the console: the 15-row reminder screen, the 10-row
// database-missing screen, the no-maintenance texts and the two schedule-read error lines.
// Screens are fixed images of 80-character rows in code page 437, written as one line each.
#pragma once

#include <string>
#include <string_view>

#include "reminder/evaluate_schedule.h"
#include "platform/console.h"

namespace kv::reminder {

inline constexpr std::size_t SCREEN_COLUMNS = 80;
inline constexpr std::size_t REMINDER_SCREEN_ROWS = 15;
inline constexpr std::size_t DATABASE_MISSING_SCREEN_ROWS = 10;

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

// " BAD RETURN AFTER SETUP GET", then " STATUS-CD-INFC = " and the four status characters
// (without trailing spaces), each line ended by CR LF.
void write_schedule_read_error_lines(platform::Console& console, std::string_view io_status);

}  // namespace kv::reminder
