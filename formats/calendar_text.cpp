#include "formats/calendar_text.h"

#include <algorithm>
#include <cstdio>

#include "dbio/schedule_year.h"
#include "formats/byte_escape.h"
#include "formats/decimal_number.h"
#include "platform/day_number.h"

namespace kv::formats {
namespace {

constexpr int FIRST_YEAR = 1601;  // day 1 of the day numbers
constexpr int LAST_YEAR = 9999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when text has the form of the pattern: a digit where the pattern has 'D', the pattern's
// own character everywhere else.
bool matches(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'D' ? !is_digit(text[i]) : text[i] != pattern[i]) return false;
    }
    return true;
}

unsigned number_at(std::string_view text, std::size_t at, std::size_t width) {
    return parse_decimal(text.substr(at, width), 9999).value();
}

}  // namespace

bool is_calendar_date(int year, unsigned month, unsigned day) {
    if (year < FIRST_YEAR || month < 1 || month > 12 || day < 1) return false;
    const platform::CalendarDate date{year, month, day};
    return platform::date_of_day_number(platform::day_number(year, month, day)) == date;
}

namespace {

constexpr std::string_view DAY_FORMS =
    "; write a day as YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, today, tomorrow, +N or -N (days from "
    "today)";
constexpr unsigned MAX_RELATIVE_DAYS = 99999;

// The text as typed, in double quotes, for a message.
std::string quoted_typed(std::string_view text) { return "\"" + escape_for_message(text) + "\""; }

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
            message +=
                " (read as " + escape_for_message(text.substr(0, 6)) + std::to_string(year) + ")";
        }
        return Result::failure(message);
    }
    return Result::success({year, month, day});
}

Parsed<platform::CalendarDate> relative_day(std::string_view text,
                                            const platform::CalendarDate& today) {
    using Result = Parsed<platform::CalendarDate>;
    const auto count = parse_decimal(text.substr(1), MAX_RELATIVE_DAYS);
    if (text.size() < 2 || !count) {
        return Result::failure(quoted_typed(text) + ": the number of days is 0 to 99999" +
                               std::string(DAY_FORMS));
    }
    const platform::DayNumber offset =
        text[0] == '-' ? -static_cast<platform::DayNumber>(count.value()) : count.value();
    const platform::DayNumber day =
        platform::day_number(today.year, today.month, today.day) + offset;
    if (day < 1) return Result::failure(quoted_typed(text) + " lies before 1601");
    const platform::CalendarDate date = platform::date_of_day_number(day);
    return checked_day(text, date.year, date.month, date.day, false);
}

}  // namespace

Parsed<platform::CalendarDate> parse_day(std::string_view text,
                                         const platform::CalendarDate& today) {
    if (text == "today") return Parsed<platform::CalendarDate>::success(today);
    if (text == "tomorrow") return relative_day("+1", today);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return relative_day(text, today);
    if (matches(text, "DDDD-DD-DD")) {
        return checked_day(text, static_cast<int>(number_at(text, 0, 4)), number_at(text, 5, 2),
                           number_at(text, 8, 2), false);
    }
    if (matches(text, "DD/DD/DDDD")) {
        return checked_day(text, static_cast<int>(number_at(text, 6, 4)), number_at(text, 0, 2),
                           number_at(text, 3, 2), false);
    }
    if (matches(text, "DD/DD/DD")) {
        return checked_day(text, dbio::window_year(number_at(text, 6, 2), today.year),
                           number_at(text, 0, 2), number_at(text, 3, 2), true);
    }
    return Parsed<platform::CalendarDate>::failure(quoted_typed(text) + " is not a day" +
                                                   std::string(DAY_FORMS));
}

Parsed<std::string> stored_due_date(const platform::CalendarDate& date, int today_year) {
    const unsigned two_digits = static_cast<unsigned>(date.year % 100);
    const int read_as = dbio::window_year(two_digits, today_year);
    char stored[8];
    std::snprintf(stored, sizeof stored, "%02u%02u%02u", date.month % 100, date.day % 100,
                  two_digits);
    if (read_as != date.year) {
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
    std::snprintf(text, sizeof text, "%02u/%02u/%02d", date.month, date.day, date.year % 100);
    return text;
}

}  // namespace kv::formats
