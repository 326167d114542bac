// The schedule as an iCalendar file (RFC 5545), so that a calendar application shows the
// maintenance tasks and alerts to them: the calendar named by X-WR-CALNAME, one all-day VEVENT
// per task, its SUMMARY the task text, DTSTART the due date, and for a repeating task
// RRULE:FREQ=DAILY;INTERVAL=N;UNTIL=the last day the reminder still looks at (the due date plus
// the five-year horizon); a task that does not repeat has no RRULE. Each event has one VALARM
// (ACTION:DISPLAY, its DESCRIPTION the task text) at 09:00 on the day, or a number of days
// before at 09:00. UIDs are "slot-N." and the uid_domain the caller gives, which names the
// database, so importing a newer export updates the same events and two databases never share
// one. Made with libical (Debian libical-dev), which folds long lines and escapes text as the
// RFC requires; lines end in CR LF. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/day_number.h"
#include "platform/system_date.h"

namespace kv::formats {

// One task of the schedule.
struct CalendarTask {
    std::size_t slot = 0;           // 1..25
    std::string text;               // UTF-8, trailing spaces removed
    platform::DayNumber every = 0;  // repeat interval in days; 0: once
    platform::CalendarDate due;     // first due date
    platform::CalendarDate until;   // last day an occurrence may fall on (repeating tasks)
};

// The hour of the day at which each event's alarm goes off (local time of the calendar).
inline constexpr int ALARM_HOUR = 9;

// What the whole calendar says beside its tasks.
struct CalendarSettings {
    std::string name;           // X-WR-CALNAME, UTF-8
    std::string uid_domain;     // ends each UID: "slot-7." + uid_domain
    int alarm_days_before = 0;  // the alarm: this many days before the day, at ALARM_HOUR
    long long stamp_utc = 0;    // DTSTAMP, seconds since 1970 (UTC)
};

// The VCALENDAR text, lines ended by CR LF. Never fails.
std::string ical_calendar(const std::vector<CalendarTask>& tasks, const CalendarSettings& settings);

}  // namespace kv::formats
