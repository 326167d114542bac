// Day numbers: consecutive whole numbers, one per calendar day, 1 January 1601 being day 1
// (Gregorian calendar throughout). Dates are compared and stepped as day numbers.
//
// The day-number service accepts the odd dates that fixed-width digit fields can hold:
//   - month 1..12: the day number of the first of that month, minus 1, plus the day field,
//     so day 00 is the last day of the month before and a day past the month's end runs on
//     into the next month (29 February 1995 is 1 March 1995);
//   - any other month (00, 13 and above): the day number of 1 January of the year, minus 1,
//     plus the day field, plus 1 more when the year is a leap year and the month is 13 or more.
// Digit fields count each character by its low four bits: a digit is its value, a space 0, and
// a two-character field can reach 165.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_date.h"

namespace kv::platform {

using DayNumber = std::int64_t;

// The value of a field of digit characters, each character counting by its low four bits.
unsigned digit_field_value(std::string_view digits);

// Day number of a year, month field and day field, odd values included as described above.
DayNumber day_number(int year, unsigned month, unsigned day);

// Day number of an eight-character date YYYYMMDD, each field read as a digit field.
DayNumber day_number(std::string_view yyyymmdd);

// The calendar date of a day number of 1 or more: the exact inverse of day_number on real
// calendar dates.
CalendarDate date_of_day_number(DayNumber day);

// The eight digit characters YYYYMMDD of a day number's date.
std::string eight_digit_date(DayNumber day);

}  // namespace kv::platform
