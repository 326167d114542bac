// Dates that a user types on kvdb's command line and dates that kvdb prints. A day is written
// YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY (the two-digit year read as the reminder reads it), MM/DD
// (a month and day without a year: which year, the caller says), "today", "tomorrow",
// "yesterday", or +N / -N days from today; a month or day may be written with one digit
// (2026-3-1, 3/1/26). It must be a real calendar date. The schedule keeps due dates as MMDDYY,
// so a due date must also be a day whose year those two digits stand for.
#pragma once

#include <string>
#include <string_view>

#include "formats/parse_result.h"
#include "platform/system_date.h"

namespace kv::formats {

// True for a real date of the Gregorian calendar (month 1..12, day 1..length of the month).
bool is_calendar_date(int year, unsigned month, unsigned day);

// The year of a day written MM/DD, without one.
enum class YearlessDay {
    NEXT,    // the next such day from today, today included: a day to come (a due date, a day
             // to look at)
    LATEST,  // the latest such day up to today, today included: a day past (the day a task
             // was done)
};
// "02/29" is the next (or latest) 29 February there is, in a leap year.

// A day in any of the forms above, today being the day the relative forms and MM/DD count from
// and the year whose window places a two-digit year (dbio::window_year).
// Fails, quoting the text and naming the forms, when it has none of them, when it is not a
// real calendar date (for MM/DD: of no year), or when its year lies outside 1601 to 9999.
Parsed<platform::CalendarDate> parse_day(std::string_view text, const platform::CalendarDate& today,
                                         YearlessDay yearless = YearlessDay::NEXT);

// A day written YYYY-MM-DD (the month and day with one or two digits) and nothing else, as
// schedule files may write due dates. Fails as parse_day does: "is not a day" naming the form
// "YYYY-MM-DD" for any other text.
Parsed<platform::CalendarDate> parse_iso_day(std::string_view text);

// The forms parse_day reads, as messages and help texts list them: "YYYY-MM-DD, MM/DD/YYYY,
// MM/DD/YY, MM/DD (<what MM/DD means for yearless>), today, tomorrow, yesterday, +N or -N (days
// from today)".
std::string day_forms(YearlessDay yearless = YearlessDay::NEXT);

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
