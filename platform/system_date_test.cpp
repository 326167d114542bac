/*
 * Checks the date helpers of system_date.h. six_digit_date and FixedClock are given fixed dates
 * and compared with literal texts and second counts. SystemClock is bracketed instead: its moment
 * must fall between two time() readings, and its date, read under a fixed-offset TZ set by
 * ScopedTimeZone, must equal one of two chrono dates computed for that offset just before and just
 * after.
 */
#include "platform/system_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kv::platform {
namespace {

namespace chr = std::chrono;

// Only the year's last two digits survive, so 1900 and 2000 both give "00" and 2105 gives "05".
TEST(SixDigitDate, LastTwoYearDigitsThenMonthAndDay) {
    const struct {
        CalendarDate date;
        const char* text;
    } cases[] = {
        {{2026, 3, 5}, "260305"},  {{2000, 1, 1}, "000101"},   {{1999, 12, 31}, "991231"},
        {{1900, 2, 28}, "000228"}, {{2105, 11, 30}, "051130"}, {{1601, 1, 1}, "010101"},
    };
    for (const auto& c : cases) EXPECT_EQ(six_digit_date(c.date), c.text);
}

TEST(FixedClock, GivesTheDateItWasGiven) {
    const CalendarDate date{1995, 2, 29};
    EXPECT_EQ(FixedClock(date).today(), date);
}

// FixedClock does not override utc_seconds, so these cases exercise Clock's default; a day before
// the epoch comes out negative.
TEST(FixedClock, ItsMomentIsTheStartOfItsDayInUtc) {
    const struct {
        CalendarDate date;
        long long seconds;
    } cases[] = {
        {{1970, 1, 1}, 0},
        {{2026, 3, 1}, 1772323200},
        {{1995, 2, 29}, 794016000},  // an odd date runs on: 1 March 1995
        {{1969, 12, 31}, -86400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedClock(c.date).utc_seconds(), c.seconds)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
    }
}

// Sets TZ for the life of the object and puts the previous value back afterwards.
class ScopedTimeZone {
  public:
    // TZ is copied into previous_ before setenv, since a later setenv may overwrite the string
    // getenv returned; tzset makes localtime_r see the new zone.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> previous_;
};

// Expected local date for a fixed-offset zone: now shifted by the offset, floored to a whole day.
CalendarDate date_at_offset_from_utc(chr::hours offset) {
    const chr::year_month_day date{chr::floor<chr::days>(chr::system_clock::now() + offset)};
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day())};
}

// The clock is read between two independent readings, so a date change in between is allowed.
void expect_today_in_zone(const char* zone, chr::hours offset_from_utc) {
    ScopedTimeZone scoped(zone);
    const CalendarDate before = date_at_offset_from_utc(offset_from_utc);
    const CalendarDate today = SystemClock().today();
    const CalendarDate after = date_at_offset_from_utc(offset_from_utc);
    EXPECT_TRUE(today == before || today == after)
        << zone << ": " << today.year << "-" << today.month << "-" << today.day;
    EXPECT_GE(today.year, 2000) << "the year has four digits";
}

TEST(SystemClock, ItsMomentIsTheOperatingSystemsTime) {
    const long long before = static_cast<long long>(std::time(nullptr));
    const long long moment = SystemClock().utc_seconds();
    const long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_LE(before, moment);
    EXPECT_LE(moment, after);
}

TEST(SystemClock, GivesTheLocalDateOfTheTimeZone) {
    // POSIX TZ offsets are written west-positive, so "EAST-14" is 14 hours ahead of UTC and
    // "WEST12" 12 behind; those two zones always see different dates.
    expect_today_in_zone("UTC0", chr::hours{0});
    expect_today_in_zone("EAST-14", chr::hours{14});
    expect_today_in_zone("WEST12", chr::hours{-12});
}

}  // namespace
}  // namespace kv::platform
