// Today's local date and the moment from the operating system's clock, and the six-digit YYMMDD
// form of a date.
#include "platform/system_date.h"

#include <cstdio>
#include <ctime>

#include "platform/day_number.h"

namespace kv::platform {

namespace {

constexpr long long SECONDS_PER_DAY = 86400;

}  // namespace

long long Clock::utc_seconds() const {
    const CalendarDate date = today();
    const DayNumber days = day_number(date.year, date.month, date.day) - day_number(1970, 1, 1);
    return days * SECONDS_PER_DAY;
}

long long SystemClock::utc_seconds() const { return static_cast<long long>(std::time(nullptr)); }

CalendarDate SystemClock::today() const {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr && gmtime_r(&now, &parts) == nullptr) {
        return CalendarDate{1970, 1, 1};  // a clock beyond what struct tm holds
    }
    return CalendarDate{parts.tm_year + 1900, static_cast<unsigned>(parts.tm_mon + 1),
                        static_cast<unsigned>(parts.tm_mday)};
}

std::string six_digit_date(const CalendarDate& date) {
    const int year_in_century = (date.year % 100 + 100) % 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02u%02u", year_in_century, date.month % 100,
                  date.day % 100);
    return std::string(text, 6);
}

}  // namespace kv::platform
