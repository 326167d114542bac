/*
 * Reads the day forms that parse_day accepts and writes dates back as text. parse_day tries each
 * form in a fixed order: the words today, tomorrow and yesterday, then a leading sign, then the
 * dash form, then the slash forms. The slash forms are split by digit_groups and sorted by
 * has_widths. Every path except "today" ends in checked_day, which applies the 1601..9999 range
 * and the real-date test and builds the quoted failure messages. Relative days and MM/DD count
 * from the caller's today. Two-digit years are placed by dbio::window_year around today's year,
 * and stored_due_date uses the same window to decide whether MMDDYY keeps a due date's year.
 */
#include "formats/calendar_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "dbio/schedule_year.h"
#include "formats/byte_escape.h"
#include "formats/decimal_number.h"
#include "platform/day_number.h"

namespace kv::formats {
namespace {

// The earliest year accepted; is_calendar_date refuses any earlier year before converting to a day
// number.
constexpr int FIRST_YEAR = 1601;  // day 1 of the day numbers
constexpr int LAST_YEAR = 9999;
// MM/DD is first checked against this year, so 29 February passes as a month and day before any
// year for it is sought.
constexpr int LEAP_YEAR = 2000;  // a year in which every month has all its days

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The groups of digits of text between single separators ("2026-3-1" with '-': "2026", "3",
// "1"); nothing when any group is empty or holds anything but digits.
std::optional<std::vector<std::string_view>> digit_groups(std::string_view text, char separator) {
    std::vector<std::string_view> groups;
    for (std::size_t at = 0;;) {
        // For the last group find gives npos, and substr with a length of npos minus at runs to
        // the end of text, so the final group needs no special case.
        const std::size_t end = text.find(separator, at);
        const std::string_view group = text.substr(at, end - at);
        // An empty group refuses a leading, trailing or doubled separator ("/12/5", "12/5/",
        // "12//5") as well as empty text itself.
        if (group.empty() || !std::all_of(group.begin(), group.end(), is_digit)) {
            return std::nullopt;
        }
        groups.push_back(group);
        if (end == std::string_view::npos) return groups;
        at = end + 1;
    }
}

// True when the groups have these widths, each a range: "12" is one or two digits, "4" four.
bool has_widths(const std::vector<std::string_view>& groups, std::string_view widths) {
    if (groups.size() != widths.size()) return false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::size_t size = groups[i].size();
        // A '1' allows one or two digits and any other width character exactly four; against
        // "411", "2026-3-1" fits but "202-03-01" and "2026-003-01" do not.
        const bool fits = widths[i] == '1' ? size >= 1 && size <= 2 : size == 4;
        if (!fits) return false;
    }
    return true;
}

// A group of at most four digits.
unsigned number_of(std::string_view group) { return parse_decimal(group, 9999).value(); }

}  // namespace

bool is_calendar_date(int year, unsigned month, unsigned day) {
    // Years before FIRST_YEAR and months or days out of range are refused before any conversion;
    // there is no upper year bound here, which checked_day applies.
    if (year < FIRST_YEAR || month < 1 || month > 12 || day < 1) return false;
    const platform::CalendarDate date{year, month, day};
    // Converting to a day number and back must give the same year, month and day; 2026-02-29 and
    // 1900-02-29 pass the first test and are refused only by this comparison.
    return platform::date_of_day_number(platform::day_number(year, month, day)) == date;
}

std::string day_forms(YearlessDay yearless) {
    return std::string("YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, MM/DD (") +
           (yearless == YearlessDay::NEXT ? "the next such day from today"
                                          : "the latest such day up to today") +
           "), today, tomorrow, yesterday, +N or -N (days from today)";
}

namespace {

// The bound on N in +N and -N, matching the 99999 named in the failure message.
constexpr unsigned MAX_RELATIVE_DAYS = 99999;

// What follows a refusal of a text that is no day: the forms a day may be written in.
std::string forms_advice(YearlessDay yearless) { return "; write a day as " + day_forms(yearless); }

// The text as typed, in double quotes, for a message.
std::string quoted_typed(std::string_view text) { return "\"" + escape_for_message(text) + "\""; }

// Every parsed year, month and day ends here: first the 1601..9999 range, then is_calendar_date.
// With two_digit_year the message shows how the year was read, keeping the typed text up to its
// last slash and adding the full year, so "02/29/26" gives "read as 02/29/2026".
Parsed<platform::CalendarDate> checked_day(std::string_view text, int year, unsigned month,
                                           unsigned day, bool two_digit_year) {
    using Result = Parsed<platform::CalendarDate>;
    const std::string quoted = quoted_typed(text);
    if (year < FIRST_YEAR || year > LAST_YEAR) {
        return Result::failure(quoted + ": the year must lie between 1601 and 9999");
    }
    if (!is_calendar_date(year, month, day)) {
        std::string message = quoted + " is not a real calendar date";
        if (two_digit_year) {
            message += " (read as " + escape_for_message(text.substr(0, text.rfind('/') + 1)) +
                       std::to_string(year) + ")";
        }
        return Result::failure(message);
    }
    return Result::success({year, month, day});
}

Parsed<platform::CalendarDate> relative_day(std::string_view text,
                                            const platform::CalendarDate& today,
                                            YearlessDay yearless) {
    using Result = Parsed<platform::CalendarDate>;
    // Parses the digits after the sign; for "+" alone the rest is empty, and the check below
    // refuses it along with a non-number like "+1x" or a count over 99999.
    const auto count = parse_decimal(text.substr(1), MAX_RELATIVE_DAYS);
    if (text.size() < 2 || !count) {
        return Result::failure(quoted_typed(text) + ": the number of days is 0 to 99999" +
                               forms_advice(yearless));
    }
    // A leading '-' counts back: from 2026-03-15, "-15" gives 2026-02-28.
    const platform::DayNumber offset =
        text[0] == '-' ? -static_cast<platform::DayNumber>(count.value()) : count.value();
    const platform::DayNumber day =
        platform::day_number(today.year, today.month, today.day) + offset;
    // Day 1 is the first day of 1601, so anything below it is refused before conversion; the 9999
    // limit is left to checked_day.
    if (day < 1) return Result::failure(quoted_typed(text) + " lies before 1601");
    const platform::CalendarDate date = platform::date_of_day_number(day);
    return checked_day(text, date.year, date.month, date.day, false);
}

// A month and day without a year: the next (or latest) year from today's in which that day
// exists and does not lie before (or after) today.
Parsed<platform::CalendarDate> yearless_day(std::string_view text, unsigned month, unsigned day,
                                            const platform::CalendarDate& today,
                                            YearlessDay yearless) {
    // Checked in LEAP_YEAR so that 2/29 passes while 2/30 or 4/31 fail whatever today is.
    if (!is_calendar_date(LEAP_YEAR, month, day)) {
        return Parsed<platform::CalendarDate>::failure(quoted_typed(text) +
                                                       " is not a real calendar date");
    }
    const bool next = yearless == YearlessDay::NEXT;
    const int step = next ? 1 : -1;
    // Orders a month and day without a year: true when the first lies strictly after the second.
    const auto later = [](unsigned m1, unsigned d1, unsigned m2, unsigned d2) {
        return m1 != m2 ? m1 > m2 : d1 > d2;
    };
    // A day equal to today has not passed, so 03/15 seen on 2026-03-15 is today in either
    // direction. With NEXT, 3/14 has passed and moves to 2027; with LATEST, 3/16 lies ahead and
    // moves back to 2025.
    const bool passed = next ? later(today.month, today.day, month, day)
                             : later(month, day, today.month, today.day);
    int year = today.year + (passed ? step : 0);
    // 29 February: at most eight years apart (no leap year from 2096 to 2104).
    while (!is_calendar_date(year, month, day) && year >= FIRST_YEAR && year <= LAST_YEAR) {
        year += step;
    }
    return checked_day(text, year, month, day, false);
}

// The groups of an ISO date, year-month-day; nothing for any other text.
std::optional<std::vector<std::string_view>> iso_groups(std::string_view text) {
    // Three dash-separated groups of four, one-to-two and one-to-two digits; "2026-3" or
    // "2026-03/01" give nothing.
    auto groups = digit_groups(text, '-');
    if (!groups || !has_widths(*groups, "411")) return std::nullopt;
    return groups;
}

Parsed<platform::CalendarDate> iso_day(std::string_view text,
                                       const std::vector<std::string_view>& groups) {
    // The group order is year, month, day.
    return checked_day(text, static_cast<int>(number_of(groups[0])), number_of(groups[1]),
                       number_of(groups[2]), false);
}

}  // namespace

Parsed<platform::CalendarDate> parse_iso_day(std::string_view text) {
    // Text that is not three dash groups of the right widths gets the one-form message; a
    // well-formed but unreal date gets checked_day's message instead.
    if (const auto iso = iso_groups(text)) return iso_day(text, *iso);
    return Parsed<platform::CalendarDate>::failure(quoted_typed(text) +
                                                   " is not a day; write it as YYYY-MM-DD");
}

Parsed<platform::CalendarDate> parse_day(std::string_view text, const platform::CalendarDate& today,
                                         YearlessDay yearless) {
    // Words are matched exactly, so "Today" or "Yesterday" fall through to the final failure.
    if (text == "today") return Parsed<platform::CalendarDate>::success(today);
    // tomorrow and yesterday reuse relative_day with one day, so their range checks and failures
    // are those of +1 and -1.
    if (text == "tomorrow") return relative_day("+1", today, yearless);
    if (text == "yesterday") return relative_day("-1", today, yearless);
    // Any text starting with a sign is taken as relative, so a malformed one such as "+1x" is
    // refused there and never tried as a date.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        return relative_day(text, today, yearless);
    }
    // The dash form is tried before the slash forms; a text that mixes both separators fits
    // neither split.
    if (const auto iso = iso_groups(text)) return iso_day(text, *iso);
    if (const auto us = digit_groups(text, '/')) {
        const auto& parts = *us;
        // MM/DD/YYYY: the four-digit last group is the year, and the first two are the month and
        // day.
        if (has_widths(parts, "114")) {
            return checked_day(text, static_cast<int>(number_of(parts[2])), number_of(parts[0]),
                               number_of(parts[1]), false);
        }
        // MM/DD/YY needs exactly two digits in the year, so "1/2/3" and "1/2/026" are refused.
        // window_year places those digits around today's year, and two_digit_year lets a refusal
        // show that reading.
        if (has_widths(parts, "111") && parts[2].size() == 2) {
            return checked_day(text, dbio::window_year(number_of(parts[2]), today.year),
                               number_of(parts[0]), number_of(parts[1]), true);
        }
        // MM/DD: the year comes from today and yearless.
        if (has_widths(parts, "11")) {
            return yearless_day(text, number_of(parts[0]), number_of(parts[1]), today, yearless);
        }
    }
    // Reached by every text that fits no form, including empty text.
    return Parsed<platform::CalendarDate>::failure(quoted_typed(text) + " is not a day" +
                                                   forms_advice(yearless));
}

Parsed<std::string> stored_due_date(const platform::CalendarDate& date, int today_year) {
    // Only the last two digits of the year are kept; the window says which year they stand for
    // today, and the date is stored only when that is its own year.
    const unsigned two_digits = static_cast<unsigned>(date.year % 100);
    const int read_as = dbio::window_year(two_digits, today_year);
    // Room for six digits and the terminating null; each value is taken modulo 100 so every field
    // prints as two digits.
    char stored[8];
    std::snprintf(stored, sizeof stored, "%02u%02u%02u", date.month % 100, date.day % 100,
                  two_digits);
    if (read_as != date.year) {
        // The message names the hundred years starting from the earliest year any two digits stand
        // for: in 2026, 2076 reads as 1976 and the storable dates run from 1976 to 2075.
        int first = read_as;
        for (unsigned year = 0; year < 100; ++year) {
            first = std::min(first, dbio::window_year(year, today_year));
        }
        return Parsed<std::string>::failure(
            us_date_text(date) + " cannot be stored: the schedule keeps two-digit years, and " +
            std::string(stored + 4, 2) + " stands for " + std::to_string(read_as) +
            "; due dates from " + std::to_string(first) + " to " + std::to_string(first + 99) +
            " can be stored");
    }
    return Parsed<std::string>::success(stored);
}

std::string iso_date_text(const platform::CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
    return text;
}

std::string us_date_text(const platform::CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", date.month, date.day, date.year);
    return text;
}

std::string us_short_date_text(const platform::CalendarDate& date) {
    char text[16];
    // year % 100 keeps the last two digits, so 2100 prints as 00, the same as 2000.
    std::snprintf(text, sizeof text, "%02u/%02u/%02d", date.month, date.day, date.year % 100);
    return text;
}

}  // namespace kv::formats
