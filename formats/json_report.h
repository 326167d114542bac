// The JSON that kvdb writes with --json, for scripts. Each report is one JSON object, written
// with two-space indentation and a final line end; dates are "YYYY-MM-DD", texts UTF-8. The
// fields are documented in the README and scripts may rely on them. Made with nlohmann-json
// (Debian nlohmann-json3-dev), which gets quoting and escaping of every character right; only
// this file's implementation includes it. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/day_number.h"
#include "platform/system_date.h"

namespace kv::formats {

// One slot of the schedule as `schedule show` sees it on a day.
struct SlotReport {
    std::size_t slot = 0;                        // 1..25
    std::string text;                            // the task text as UTF-8, trailing spaces removed
    platform::DayNumber every = 0;               // the repeat interval in days
    std::optional<platform::CalendarDate> due;   // the first due date; none for "000000"
    std::optional<platform::CalendarDate> next;  // the next occurrence from the day on, if any
    std::optional<platform::DayNumber> days;     // days from the day to next
    bool reminder = false;                       // the task the reminder shows on the day
};

// {"file", "date", "slots": [{"slot", "text", "every", "due", "next", "days", "shown",
// "reminder"}]}; "shown" is true when the slot has a next occurrence.
std::string schedule_json(std::string_view file, const platform::CalendarDate& date,
                          const std::vector<SlotReport>& slots);

// One occurrence of a task within the days `upcoming` looks at.
struct OccurrenceReport {
    platform::CalendarDate date;
    std::size_t slot = 0;
    std::string text;  // UTF-8, trailing spaces removed
    platform::DayNumber days = 0;
    bool reminder = false;  // the one occurrence the reminder shows on the first day
};

// {"file", "from", "days", "occurrences": [{"date", "slot", "text", "days", "reminder"}]}.
std::string upcoming_json(std::string_view file, const platform::CalendarDate& from,
                          platform::DayNumber days,
                          const std::vector<OccurrenceReport>& occurrences);

// What a reminder screen says.
struct ScreenReport {
    std::string screen;                     // "reminder" or "database missing"
    std::optional<std::string> read_error;  // the status of a failed schedule read ("CRER")
    std::vector<std::string> message;       // the three message lines, UTF-8, trailing spaces
                                            // removed; empty for the database-missing screen
    std::optional<OccurrenceReport> task;   // the task shown, when one falls due
};

// {"file", "date", "screen", "read_error", "message": [3 lines], "task": null or {"slot",
// "text", "due", "days"}}.
std::string remind_json(std::string_view file, const platform::CalendarDate& date,
                        const ScreenReport& screen);

// {"file", "ok", "checked": [lines], "problems": [messages]}.
std::string check_json(std::string_view file, const std::vector<std::string>& checked,
                       const std::vector<std::string>& problems);

}  // namespace kv::formats
