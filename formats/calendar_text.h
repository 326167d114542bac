// Dates that a user types on kvdb's command line and dates that kvdb prints. A day is written
// YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY (the two-digit year read as the reminder reads it), "today",
// "tomorrow", or +N / -N days from today; it must be a real calendar date. The schedule keeps
// due dates as MMDDYY, so a due date must also be a day whose year those two digits stand for.
#pragma once

#include <string>
#include <string_view>

#include "formats/parse_result.h"
#include "platform/system_date.h"

namespace kv::formats {

// True for a real date of the Gregorian calendar (month 1..12, day 1..length of the month).
bool is_calendar_date(int year, unsigned month, unsigned day);

// A day in any of the forms above, today being the day the relative forms count from and the
// year whose window places a two-digit year (dbio::window_year).
// Fails, quoting the text and naming the forms, when it has none of them, when it is not a
// real calendar date, or when its year lies outside 1601 to 9999.
Parsed<platform::CalendarDate> parse_day(std::string_view text,
                                         const platform::CalendarDate& today);

// The six stored characters MMDDYY of a due date. Fails, naming the years that can be stored,
// when the two digits of its year stand for another year on a day of today_year (the window
// of dbio::window_year).
Parsed<std::string> stored_due_date(const platform::CalendarDate& date, int today_year);

// "YYYY-MM-DD" of a date, as JSON and iCalendar output write it.
std::string iso_date_text(const platform::CalendarDate& date);

// "MM/DD/YYYY" of a date, for messages and tables.
std::string us_date_text(const platform::CalendarDate& date);

// "MM/DD/YY" of a date (the last two digits of its year), as the reminder screen and the schedule
// table write dates.
std::string us_short_date_text(const platform::CalendarDate& date);

}  // namespace kv::formats
