/*
 * Table-driven tests of parse_day, stored_due_date and the date formatters. Most cases are seen
 * from TODAY, 15 March 2026, whose two-digit window reads 00..75 as 2000..2075 and 76..99 as
 * 1976..1999. Other todays probe year ends, leap days and the 1601 and 9999 limits. A case names
 * the expected date, or nullopt for a refusal, and every refusal must quote the typed text.
 * Separate tests pin down whole messages, including how a two-digit year was read and which forms
 * are accepted.
 */
#include "formats/calendar_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kv::formats {
namespace {

using platform::CalendarDate;

// Mid-month, so that MM/DD cases on the day itself and one day either side exercise both
// YearlessDay directions.
constexpr CalendarDate TODAY{2026, 3, 15};

TEST(ParseDay, EveryFormNamesOneDay) {
    // One row per case: the typed text, the day it is seen from, the expected date or nullopt, and
    // the direction for MM/DD.
    const struct {
        std::string text;
        CalendarDate today;
        std::optional<CalendarDate> day;
        // Rows that leave this out read MM/DD as the next such day.
        YearlessDay yearless = YearlessDay::NEXT;
    } cases[] = {
        {"2024-02-29", TODAY, CalendarDate{2024, 2, 29}},
        {"03/01/2026", TODAY, CalendarDate{2026, 3, 1}},
        {"03/01/1999", TODAY, CalendarDate{1999, 3, 1}},
        {"03/15/26", TODAY, CalendarDate{2026, 3, 15}},
        {"12/31/99", TODAY, CalendarDate{1999, 12, 31}},  // 76..99 are 1976..1999 in 2026
        {"01/01/75", TODAY, CalendarDate{2075, 1, 1}},
        {"01/01/76", TODAY, CalendarDate{1976, 1, 1}},
        {"02/29/24", TODAY, CalendarDate{2024, 2, 29}},
        {"02/29/00", TODAY, CalendarDate{2000, 2, 29}},
        {"02/29/00", CalendarDate{2160, 1, 1}, std::nullopt},  // 2200 is no leap year
        {"today", TODAY, TODAY},
        {"tomorrow", TODAY, CalendarDate{2026, 3, 16}},
        {"tomorrow", CalendarDate{2026, 12, 31}, CalendarDate{2027, 1, 1}},
        {"+0", TODAY, TODAY},
        {"+17", TODAY, CalendarDate{2026, 4, 1}},
        {"-15", TODAY, CalendarDate{2026, 2, 28}},
        {"-366", TODAY, CalendarDate{2025, 3, 14}},
        {"2026-02-29", TODAY, std::nullopt},
        {"2026-04-31", TODAY, std::nullopt},
        {"2026-13-01", TODAY, std::nullopt},
        {"2026-00-10", TODAY, std::nullopt},
        {"2026-01-00", TODAY, std::nullopt},
        {"1900-02-29", TODAY, std::nullopt},
        {"1600-12-31", TODAY, std::nullopt},
        {"02/30/26", TODAY, std::nullopt},
        {"13/01/26", TODAY, std::nullopt},
        {"00/10/2026", TODAY, std::nullopt},
        {"2026-3-1", TODAY, CalendarDate{2026, 3, 1}},
        {"2026-12-5", TODAY, CalendarDate{2026, 12, 5}},
        {"1/05/26", TODAY, CalendarDate{2026, 1, 5}},
        {"3/1/2026", TODAY, CalendarDate{2026, 3, 1}},
        {"yesterday", TODAY, CalendarDate{2026, 3, 14}},
        {"yesterday", CalendarDate{2026, 1, 1}, CalendarDate{2025, 12, 31}},
        // A month and day: the next such day from today, or the latest up to today.
        {"12/5", TODAY, CalendarDate{2026, 12, 5}},
        {"12/5", TODAY, CalendarDate{2025, 12, 5}, YearlessDay::LATEST},
        {"03/15", TODAY, TODAY},
        {"03/15", TODAY, TODAY, YearlessDay::LATEST},
        {"3/14", TODAY, CalendarDate{2027, 3, 14}},
        {"3/14", TODAY, CalendarDate{2026, 3, 14}, YearlessDay::LATEST},
        {"3/16", TODAY, CalendarDate{2026, 3, 16}},
        {"3/16", TODAY, CalendarDate{2025, 3, 16}, YearlessDay::LATEST},
        {"1/1", CalendarDate{2026, 12, 31}, CalendarDate{2027, 1, 1}},
        {"12/31", CalendarDate{2027, 1, 1}, CalendarDate{2026, 12, 31}, YearlessDay::LATEST},
        {"02/29", TODAY, CalendarDate{2028, 2, 29}},
        {"02/29", TODAY, CalendarDate{2024, 2, 29}, YearlessDay::LATEST},
        {"2/29", CalendarDate{2028, 2, 29}, CalendarDate{2028, 2, 29}},
        {"2/29", CalendarDate{2028, 3, 1}, CalendarDate{2028, 2, 29}, YearlessDay::LATEST},
        {"2/29", CalendarDate{2097, 1, 1}, CalendarDate{2104, 2, 29}},  // 2100 is no leap year
        {"2/29", CalendarDate{2103, 1, 1}, CalendarDate{2096, 2, 29}, YearlessDay::LATEST},
        {"1/1", CalendarDate{9999, 12, 31}, std::nullopt},
        {"12/31", CalendarDate{1601, 1, 1}, std::nullopt, YearlessDay::LATEST},
        {"2/30", TODAY, std::nullopt},
        {"13/1", TODAY, std::nullopt},
        {"0/10", TODAY, std::nullopt},
        {"4/31", TODAY, std::nullopt, YearlessDay::LATEST},
        {"2026-003-01", TODAY, std::nullopt},
        {"202-03-01", TODAY, std::nullopt},
        {"2026-3", TODAY, std::nullopt},
        {"3-1", TODAY, std::nullopt},
        {"12//5", TODAY, std::nullopt},
        {"12/5/", TODAY, std::nullopt},
        {"/12/5", TODAY, std::nullopt},
        {"1/2/3", TODAY, std::nullopt},
        {"1/2/026", TODAY, std::nullopt},
        {"123/1/2026", TODAY, std::nullopt},
        {"2026-03/01", TODAY, std::nullopt},
        {"Yesterday", TODAY, std::nullopt},
        {"01-05-26", TODAY, std::nullopt},
        {"26-03-01", TODAY, std::nullopt},
        {"2026/03/01", TODAY, std::nullopt},
        {"2026-03-01 ", TODAY, std::nullopt},
        {"Today", TODAY, std::nullopt},
        {"+", TODAY, std::nullopt},
        {"+1x", TODAY, std::nullopt},
        {"+100000", TODAY, std::nullopt},
        {"", TODAY, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto day = parse_day(c.text, c.today, c.yearless);
        // The trace names the text, its today and, for LATEST, the direction, so that a failing
        // row can be found in the table.
        SCOPED_TRACE("\"" + c.text + "\" seen from " + us_date_text(c.today) +
                     (c.yearless == YearlessDay::LATEST ? " looking back" : ""));
        // Whether parsing succeeds must match whether a date is expected; on a mismatch the error
        // text is printed.
        ASSERT_EQ(day.ok(), c.day.has_value()) << day.error();
        if (day) {
            EXPECT_EQ(day.value(), *c.day);
        } else {
            // Every refusal, whatever its cause, must contain the typed text in double quotes,
            // empty text included as "".
            EXPECT_NE(day.error().find("\"" + c.text + "\""), std::string::npos) << day.error();
        }
    }
}

// 02/29/26 reads as 2026, which has no 29 February, so the message adds the year it was read as.
TEST(ParseDay, ATwoDigitDateThatDoesNotExistSaysHowItWasRead) {
    const auto day = parse_day("02/29/26", TODAY);
    ASSERT_FALSE(day);
    EXPECT_EQ(day.error(), "\"02/29/26\" is not a real calendar date (read as 02/29/2026)");
}

// A refusal names what was typed and, when it is no day at all, the forms that are; MM/DD is
// explained as the caller reads it.
TEST(ParseDay, RefusalsNameTheAcceptedForms) {
    // Text that fits no form lists every form, and the MM/DD wording follows the direction.
    EXPECT_EQ(parse_day("12.5", TODAY).error(),
              "\"12.5\" is not a day; write a day as YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, MM/DD (the "
              "next such day from today), today, tomorrow, yesterday, +N or -N (days from "
              "today)");
    EXPECT_EQ(parse_day("12.5", TODAY, YearlessDay::LATEST).error(),
              "\"12.5\" is not a day; write a day as YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, MM/DD (the "
              "latest such day up to today), today, tomorrow, yesterday, +N or -N (days from "
              "today)");
    // A form that parses but names no real date gets no list of forms.
    EXPECT_EQ(parse_day("2/30", TODAY).error(), "\"2/30\" is not a real calendar date");
    // The read-as text keeps the digits as typed, the one-digit month included: 2/29/ followed by
    // 2027.
    EXPECT_EQ(parse_day("2/29/27", TODAY).error(),
              "\"2/29/27\" is not a real calendar date (read as 2/29/2027)");
    // MM/DD on the last day of 9999 moves to 10000 and is refused by the year range, not as an
    // unreal date.
    EXPECT_EQ(parse_day("1/1", {9999, 12, 31}).error(),
              "\"1/1\": the year must lie between 1601 and 9999");
}

// Seen from 2026 the window is 1976..2075: dates inside it are stored as MMDDYY, while 2076 and
// 1975 are refused because 76 and 75 stand for 1976 and 2075.
TEST(StoredDueDate, SixDigitsWhenTheTwoDigitYearStandsForTheSameYear) {
    const struct {
        CalendarDate date;
        int today_year;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {{2026, 3, 15}, 2026, "031526"}, {{1999, 12, 31}, 2026, "123199"},
        {{2075, 1, 1}, 2026, "010175"},  {{1976, 1, 1}, 2026, "010176"},
        {{2076, 1, 1}, 2026, nullptr},   {{1975, 12, 31}, 2026, nullptr},
        {{2000, 2, 29}, 2026, "022900"},
    };
    for (const auto& c : cases) {
        const auto stored = stored_due_date(c.date, c.today_year);
        SCOPED_TRACE(us_date_text(c.date));
        ASSERT_EQ(stored.ok(), c.stored != nullptr) << stored.error();
        if (stored) {
            EXPECT_EQ(stored.value(), c.stored);
        }
    }
    // The refusal names the date, the digits it would keep, the year they stand for and the
    // storable range.
    EXPECT_EQ(stored_due_date({2076, 1, 1}, 2026).error(),
              "01/01/2076 cannot be stored: the schedule keeps two-digit years, and 76 stands "
              "for 1976; due dates from 1976 to 2075 can be stored");
}

// Fields are padded with zeros to fixed widths; the short form keeps only the last two digits of
// the year, so 2100 prints as 00.
TEST(DateText, IsoAndUsForms) {
    EXPECT_EQ(iso_date_text({2026, 3, 1}), "2026-03-01");
    EXPECT_EQ(us_date_text({2026, 3, 1}), "03/01/2026");
    EXPECT_EQ(iso_date_text({1601, 1, 1}), "1601-01-01");
    EXPECT_EQ(us_short_date_text({2026, 3, 1}), "03/01/26");
    EXPECT_EQ(us_short_date_text({2100, 12, 31}), "12/31/00");
    EXPECT_EQ(us_short_date_text({1999, 7, 4}), "07/04/99");
}

}  // namespace
}  // namespace kv::formats
