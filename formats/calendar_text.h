// Dates that a user types on kvdb's command line: a day to preview the reminder on
// (YYYY-MM-DD) and a task's due date (MM/DD/YY, as the schedule stores and shows it). Both must
// be real calendar dates.
#pragma once

#include <string>
#include <string_view>

#include "formats/parse_result.h"
#include "runtime/system_date.h"

namespace kv::formats {

// True for a real date of the Gregorian calendar (month 1..12, day 1..length of the month).
bool is_calendar_date(int year, unsigned month, unsigned day);

// "YYYY-MM-DD", four, two and two digits, year 1601 to 9999.
// Fails, quoting the text, when it has another form or is not a real date.
Parsed<runtime::CalendarDate> parse_iso_date(std::string_view text);

// "MM/DD/YY", two digits each, as the six stored characters "MMDDYY". The two-digit year is
// read as the reminder reads it on a day of today_year (reminder::window_year), and the date
// must exist in that year (02/29/YY only in a leap year).
// Fails, quoting the text, when it has another form or is not a real date.
Parsed<std::string> parse_due_date(std::string_view text, int today_year);

// "MM/DD/YYYY" of a date, for messages and tables.
std::string us_date_text(const runtime::CalendarDate& date);

}  // namespace kv::formats
