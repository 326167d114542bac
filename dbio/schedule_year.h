// The years of the schedule's dates. A date field keeps two digits of its year (MMDDYY,
// schedule_record.h); they stand for the year that lies within 50 years before and 49 years after
// the year they are read in. The reminder reads due dates so, and kvdb stores and shows them so.
#pragma once

namespace kv::dbio {

// The four-digit year of a two-digit year value (0..165, as the digits of a date field count
// it) seen from today_year.
constexpr int window_year(unsigned two_digit_year, int today_year) {
    constexpr int YEARS_BEFORE = 50;
    constexpr int YEARS_IN_CENTURY = 100;
    constexpr int CENTURY_OF_TWO_DIGIT_YEARS = 1900;
    const int earliest = today_year - YEARS_BEFORE;
    const int offset = CENTURY_OF_TWO_DIGIT_YEARS + static_cast<int>(two_digit_year) - earliest;
    const int offset_in_window = (offset % YEARS_IN_CENTURY + YEARS_IN_CENTURY) % YEARS_IN_CENTURY;
    return earliest + offset_in_window;
}

}  // namespace kv::dbio
