// The schedule evaluation: from the schedule record and today's date, the task that falls due
// next and the three 30-character message lines that the reminder screen shows.
//
// The schedule record's bytes are laid out in dbio/schedule_record.h: 25 slots (SCHEDULE_ENTRY)
// of task text, TASK_INTERVAL, TASK_DUE_DATE and TASK_NEXT_DUE, which is not read. An entry
// whose due date is unset ("000000", dbio::has_no_due_date) is empty. Numeric fields count each
// character by its low four bits (a space is 0).
//
// A two-digit year is placed in the century that puts it within 50 years before and 49 years
// after today's four-digit year (dbio::window_year). Each entry falls due on its due date and
// every TASK_INTERVAL days after it, looked for up to 1826 days after the due date; the nearest
// occurrence today or later wins, the lower slot on a tie. Pure functions: same inputs, same
// lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dbio/schedule_record.h"
#include "platform/day_number.h"
#include "platform/system_date.h"

namespace kv::reminder {

// The schedule record as the evaluation reads it, in the layout's own terms.
using dbio::SCHEDULE_RECORD_LENGTH;
using dbio::TASK_TEXT_LENGTH;
using ScheduleRecord = dbio::ScheduleRecord;
using SCHEDULE_ENTRY = dbio::ScheduleSlot;

inline constexpr std::size_t MESSAGE_LINE_LENGTH = 30;
inline constexpr platform::DayNumber HORIZON_DAYS = 1826;

// Message lines 1..3, exactly 30 characters each.
struct MessageLines {
    std::string line1 = std::string(MESSAGE_LINE_LENGTH, ' ');
    std::string line2 = std::string(MESSAGE_LINE_LENGTH, ' ');
    std::string line3 = std::string(MESSAGE_LINE_LENGTH, ' ');

    friend bool operator==(const MessageLines&, const MessageLines&) = default;
};

// The next time one entry falls due, as the evaluation computes it.
struct NextOccurrence {
    platform::DayNumber day = 0;             // its day number
    platform::DayNumber days_until_due = 0;  // 0 today, 1 tomorrow, ...
    std::string DUE_DATE_TEXT;               // "MM/DD/YY"
};

// The entry's TASK_INTERVAL in days, each character counting by its low four bits.
platform::DayNumber task_interval_days(SCHEDULE_ENTRY entry);

// The day number of the entry's TASK_DUE_DATE, its two-digit year placed in the window around
// today's year: the first day the entry falls due.
platform::DayNumber due_day_number(SCHEDULE_ENTRY entry, const platform::CalendarDate& today);

// The entry's next occurrence today or later, or nothing when the entry is empty, when every
// occurrence up to its horizon lies before today, or when its interval is 0 and its due date
// lies before today.
std::optional<NextOccurrence> next_occurrence(SCHEDULE_ENTRY entry,
                                              const platform::CalendarDate& today);

// Every occurrence of the entry from today through today + days - 1, in date order: the
// dates next_occurrence steps through (the first of them is its result), up to the entry's
// horizon. Empty when next_occurrence gives nothing or falls after the last of those days.
std::vector<NextOccurrence> occurrences_within(SCHEDULE_ENTRY entry,
                                               const platform::CalendarDate& today,
                                               platform::DayNumber days);

// The entry the reminder shows on today: the nearest next occurrence, the lower entry number
// on a tie. Nothing when no entry falls due.
struct ChosenEntry {
    std::size_t number = 0;  // 1..25
    NextOccurrence occurrence;
};
std::optional<ChosenEntry> CHOOSE_ENTRY(const platform::CalendarDate& today, ScheduleRecord record);

// The message lines of the chosen entry, as the reminder screen shows them.
MessageLines compose_lines(SCHEDULE_ENTRY entry, const NextOccurrence& occurrence);

// The evaluation. Line 1 stays 30 spaces when no entry falls due.
MessageLines EVALUATE_SCHEDULE(const platform::CalendarDate& today, ScheduleRecord record);

}  // namespace kv::reminder
