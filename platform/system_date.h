// The system date: today's local calendar date, as the operating system's clock gives it.
//
// Callers ask a Clock for today (and for the moment, where a time stamp is written) instead of
// calling the operating system themselves, so tests and tools can fix the date. The date carries
// its four-digit year; the six-digit YYMMDD form that the schedule's two-digit years are compared
// against is derived from it.
#pragma once

#include <string>

namespace kv::platform {

struct CalendarDate {
    int year = 0;        // four-digit year, e.g. 2026
    unsigned month = 0;  // 1..12
    unsigned day = 0;    // 1..31

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Today's date. Never fails.
    virtual CalendarDate today() const = 0;
    // The moment, as seconds since 1970-01-01 00:00:00 UTC; unless a clock says otherwise, the
    // start of today() taken as a UTC day. Never fails.
    virtual long long utc_seconds() const;
};

// The local date from the operating system's clock (time(2) and localtime_r(3), so TZ and
// faked clocks are honoured), and the moment time(2) gives.
class SystemClock final : public Clock {
  public:
    CalendarDate today() const override;
    long long utc_seconds() const override;
};

// Always the date it was given; its moment is the start of that day (00:00:00 UTC).
class FixedClock final : public Clock {
  public:
    explicit FixedClock(CalendarDate date) : date_(date) {}
    CalendarDate today() const override { return date_; }

  private:
    CalendarDate date_;
};

// The six digit characters YYMMDD of a date: the last two digits of the year, the month and
// the day, two digits each.
std::string six_digit_date(const CalendarDate& date);

}  // namespace kv::platform
