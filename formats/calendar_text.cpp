#include "formats/calendar_text.h"

#include <cstdio>

#include "formats/decimal_number.h"
#include "reminder/evaluate_schedule.h"
#include "runtime/day_number.h"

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
    const runtime::CalendarDate date{year, month, day};
    return runtime::date_of_day_number(runtime::day_number(year, month, day)) == date;
}

Parsed<runtime::CalendarDate> parse_iso_date(std::string_view text) {
    using Result = Parsed<runtime::CalendarDate>;
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (!matches(text, "DDDD-DD-DD")) {
        return Result::failure(quoted + " is not a date YYYY-MM-DD, for example 2026-03-01");
    }
    const int year = static_cast<int>(number_at(text, 0, 4));
    const unsigned month = number_at(text, 5, 2);
    const unsigned day = number_at(text, 8, 2);
    if (year < FIRST_YEAR || year > LAST_YEAR) {
        return Result::failure(quoted + ": the year must lie between 1601 and 9999");
    }
    if (!is_calendar_date(year, month, day)) {
        return Result::failure(quoted + " is not a real calendar date");
    }
    return Result::success({year, month, day});
}

Parsed<std::string> parse_due_date(std::string_view text, int today_year) {
    using Result = Parsed<std::string>;
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (!matches(text, "DD/DD/DD")) {
        return Result::failure(quoted +
                               " is not a date MM/DD/YY (two digits each), for example 03/15/26");
    }
    const unsigned month = number_at(text, 0, 2);
    const unsigned day = number_at(text, 3, 2);
    const int year = reminder::window_year(number_at(text, 6, 2), today_year);
    if (!is_calendar_date(year, month, day)) {
        return Result::failure(quoted + " is not a real calendar date (read as " +
                               std::string(text.substr(0, 6)) + std::to_string(year) + ")");
    }
    return Result::success(std::string(text.substr(0, 2)) + std::string(text.substr(3, 2)) +
                           std::string(text.substr(6, 2)));
}

std::string us_date_text(const runtime::CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", date.month, date.day, date.year);
    return text;
}

}  // namespace kv::formats
