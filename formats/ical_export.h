// The schedule as an iCalendar file (RFC 5545), so that a calendar application shows the
// maintenance tasks: one all-day VEVENT per task, its SUMMARY the task text, DTSTART the due
// date, and for a repeating task RRULE:FREQ=DAILY;INTERVAL=N;UNTIL=the last day the reminder
// still looks at (the due date plus the five-year horizon). A task that does not repeat has no
// RRULE. UIDs are stable per file and slot, so importing a newer export updates the same events.
// Made with libical (Debian libical-dev), which folds long lines and escapes text as the RFC
// requires. Pure functions, thread-safe.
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

// The VCALENDAR text, lines ended by CR LF. stamp_utc is DTSTAMP, seconds since 1970 (UTC).
// uid_domain ends each UID ("slot-7." + uid_domain). Never fails.
std::string ical_calendar(const std::vector<CalendarTask>& tasks, std::string_view uid_domain,
                          long long stamp_utc);

}  // namespace kv::formats
