#include "platform/day_number.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kv::platform {
namespace {

namespace chr = std::chrono;

std::string eight_digits(const chr::year_month_day& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

TEST(DayNumber, KnownDays) {
    const struct {
        const char* date;
        DayNumber day;
    } cases[] = {
        {"16010101", 1},    {"16011231", 365},   {"16020101", 366},    {"16050101", 1462},
        {"16041231", 1461}, {"17000301", 36219}, {"19000101", 109208}, {"20000301", 145792},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(day_number(c.date), c.day) << c.date;
        EXPECT_EQ(eight_digit_date(c.day), c.date) << c.day;
    }
}

// Every calendar day of 1601..2199 in order: consecutive numbers from 1, and each conversion
// is the inverse of the other.
TEST(DayNumber, EveryDayFrom1601To2199IsConsecutiveAndRoundTrips) {
    const chr::sys_days first = chr::year{1601} / chr::January / 1;
    const chr::sys_days last = chr::year{2199} / chr::December / 31;
    DayNumber expected = 1;
    for (chr::sys_days d = first; d <= last; d += chr::days{1}, ++expected) {
        const chr::year_month_day date{d};
        const int year = static_cast<int>(date.year());
        const unsigned month = static_cast<unsigned>(date.month());
        const unsigned day = static_cast<unsigned>(date.day());
        const std::string text = eight_digits(date);

        ASSERT_EQ(day_number(year, month, day), expected) << text;
        ASSERT_EQ(day_number(text), expected) << text;
        ASSERT_EQ(date_of_day_number(expected), (CalendarDate{year, month, day})) << text;
        ASSERT_EQ(eight_digit_date(expected), text);
    }
    EXPECT_EQ(expected - 1, 218'780);  // 599 years of which 145 are leap years
}

// Dates that fixed digit fields can hold without being calendar dates.
TEST(DayNumber, OddDatesRunOnFromTheFirstOfTheMonthOrOfTheYear) {
    const struct {
        const char* given;
        const char* counts_as;
    } cases[] = {
        {"19950100", "19941231"},  // day 00: the last day of the month before
        {"19950300", "19950228"},
        {"19960300", "19960229"},
        {"19950229", "19950301"},  // no 29 February in 1995
        {"19960229", "19960229"},
        {"19000229", "19000301"},  // 1900 is no leap year
        {"20000229", "20000229"},  // 2000 is
        {"19950431", "19950501"},  // 31 April
        {"19951232", "19960101"},
        {"19951299", "19960308"},
        {"19950000", "19941231"},  // month 00: from 1 January
        {"19950001", "19950101"},
        {"19960060", "19960229"},  // month 00 of a leap year: no extra day
        {"19951301", "19950101"},  // month 13 of a common year: as month 00
        {"19961301", "19960102"},  // month 13 of a leap year: one day more
        {"19969901", "19960102"},
        {"18991300", "18981231"},
        {"19000000", "18991231"},
        {"1995 1 1", "19950101"},  // a space counts as 0
        {"1995    ", "19941231"},
        {"19950:01", "19951001"},  // ':' counts as 10, so "0:" is month 10
        {"199501::", "19950420"},  // "::" is day 110
        {"1995::01", "19950101"},  // month 110 of a common year
        {"1996::01", "19960102"},  // month 110 of a leap year
        {"1:950101", "20950101"},  // year 1*1000 + 10*100 + 9*10 + 5
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eight_digit_date(day_number(c.given)), c.counts_as) << c.given;
    }
}

TEST(DayNumber, YearMonthDayFormAgreesWithTheCharacterForm) {
    EXPECT_EQ(day_number(1995, 2, 29), day_number("19950301"));
    EXPECT_EQ(day_number(1996, 13, 0), day_number("19960101"));
    EXPECT_EQ(day_number(1995, 165, 165), day_number("1995????"));
    EXPECT_EQ(day_number(1996, 165, 165), day_number("19960101") + 165);
}

TEST(DigitFieldValue, EachCharacterCountsByItsLowFourBits) {
    const struct {
        const char* digits;
        unsigned value;
    } cases[] = {
        {"", 0},     {"0", 0},    {"000", 0}, {"999", 999},   {"   ", 0}, {" 7", 7}, {"7 ", 70},
        {"::", 110}, {"??", 165}, {"0:", 10}, {"1995", 1995}, {"AB", 12},  // 'A' is 0x41, 'B' is
                                                                           // 0x42
    };
    for (const auto& c : cases) EXPECT_EQ(digit_field_value(c.digits), c.value) << c.digits;
}

}  // namespace
}  // namespace kv::platform
