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

// What kvdb knows of a slot beyond the reminder's recurrence: the completion it is tracked from,
// and whether it is overdue (tools/slot_tracking.h). Every field null when the slot is not
// tracked.
struct TrackingReport {
    std::optional<platform::DayNumber> overdue_days;      // null when not overdue
    std::optional<platform::CalendarDate> overdue_since;  // its due date, when overdue
    std::optional<platform::CalendarDate> last_done;      // the completion it is tracked from
};

// One slot of the schedule as `schedule show` sees it on a day.
struct SlotReport {
    std::size_t slot = 0;                        // 1..25
    std::string text;                            // the task text as UTF-8, trailing spaces removed
    platform::DayNumber every = 0;               // the repeat interval in days
    std::optional<platform::CalendarDate> due;   // the first due date; none for "000000"
    std::optional<platform::CalendarDate> next;  // the next occurrence from the day on, if any
    std::optional<platform::DayNumber> days;     // days from the day to next
    bool reminder = false;                       // the task the reminder shows on the day
    TrackingReport tracking;
};

// {"file", "date", "slots": [{"slot", "text", "every", "due", "next", "days", "shown",
// "reminder", "overdue_days", "overdue_since", "last_done"}]}; "shown" is true when the slot has
// a next occurrence.
std::string schedule_json(std::string_view file, const platform::CalendarDate& date,
                          const std::vector<SlotReport>& slots);

// One occurrence of a task within the days `upcoming` looks at.
struct OccurrenceReport {
    platform::CalendarDate date;
    std::size_t slot = 0;
    std::string text;  // UTF-8, trailing spaces removed
    platform::DayNumber days = 0;
    bool reminder = false;    // the one occurrence the reminder shows on the first day
    TrackingReport tracking;  // of its slot
};

// An overdue task, as `upcoming` lists it before the occurrences.
struct OverdueReport {
    std::size_t slot = 0;
    std::string text;  // UTF-8, trailing spaces removed
    TrackingReport tracking;
};

// {"file", "from", "days", "overdue": [{"slot", "text", "overdue_days", "overdue_since",
// "last_done"}], "occurrences": [{"date", "slot", "text", "days", "reminder", "overdue_days",
// "overdue_since", "last_done"}]}.
std::string upcoming_json(std::string_view file, const platform::CalendarDate& from,
                          platform::DayNumber days, const std::vector<OverdueReport>& overdue,
                          const std::vector<OccurrenceReport>& occurrences);

// One completion, as `schedule history` lists it.
struct CompletionReport {
    std::size_t slot = 0;
    std::string text;  // UTF-8, trailing spaces removed
    platform::CalendarDate done;
    platform::CalendarDate due;  // the due date it settled
};

// {"history": [{"slot", "text", "done", "due"}]}, in the order given.
std::string history_json(const std::vector<CompletionReport>& completions);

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
