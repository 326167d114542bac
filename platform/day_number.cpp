// Day numbers on the Gregorian calendar, day 1 being 1 January 1601, built on std::chrono.
#include "platform/day_number.h"

#include <chrono>
#include <cstdio>

namespace kv::platform {

namespace {

namespace chr = std::chrono;

constexpr chr::sys_days DAY_ONE = chr::year{1601} / chr::January / 1;

constexpr unsigned FIRST_MONTH = 1;
constexpr unsigned LAST_MONTH = 12;
constexpr unsigned FIRST_OF_THE_ODD_MONTHS_PAST_DECEMBER = 13;

// Positions of the fields in an eight-character date YYYYMMDD.
constexpr std::size_t YEAR_AT = 0, YEAR_WIDTH = 4;
constexpr std::size_t MONTH_AT = 4, MONTH_WIDTH = 2;
constexpr std::size_t DAY_AT = 6, DAY_WIDTH = 2;
constexpr std::size_t EIGHT_DIGIT_DATE_WIDTH = 8;

DayNumber day_number_of(chr::sys_days day) { return (day - DAY_ONE).count() + 1; }

// The day number of the day before the first of the given month.
DayNumber day_before_first_of(int year, unsigned month) {
    return day_number_of(chr::year{year} / chr::month{month} / 1) - 1;
}

}  // namespace

unsigned digit_field_value(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + (static_cast<unsigned char>(c) & 0x0Fu);
    return value;
}

DayNumber day_number(int year, unsigned month, unsigned day) {
    if (month >= FIRST_MONTH && month <= LAST_MONTH) {
        return day_before_first_of(year, month) + day;
    }
    const bool leap_day_counted =
        month >= FIRST_OF_THE_ODD_MONTHS_PAST_DECEMBER && chr::year{year}.is_leap();
    return day_before_first_of(year, FIRST_MONTH) + day + (leap_day_counted ? 1 : 0);
}

// A shorter argument reads as if padded with spaces; characters past the eighth are ignored.
DayNumber day_number(std::string_view yyyymmdd) {
    std::string date(yyyymmdd.substr(0, EIGHT_DIGIT_DATE_WIDTH));
    date.resize(EIGHT_DIGIT_DATE_WIDTH, ' ');
    const std::string_view fields = date;
    return day_number(static_cast<int>(digit_field_value(fields.substr(YEAR_AT, YEAR_WIDTH))),
                      digit_field_value(fields.substr(MONTH_AT, MONTH_WIDTH)),
                      digit_field_value(fields.substr(DAY_AT, DAY_WIDTH)));
}

CalendarDate date_of_day_number(DayNumber day) {
    const chr::year_month_day date{DAY_ONE + chr::days{day - 1}};
    return CalendarDate{static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day())};
}

// Years past 9999 keep their four low-order digits, as a four-digit field does.
std::string eight_digit_date(DayNumber day) {
    const CalendarDate date = date_of_day_number(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", date.year % 10000, date.month, date.day);
    return std::string(text, EIGHT_DIGIT_DATE_WIDTH);
}

}  // namespace kv::platform
