// The outputs a reminder run may print, made with the reminder's own evaluation and screens as
// one undisturbed run prints them, so that a run in harder conditions (another process writing,
// a damaged file) can be compared with them byte for byte. And schedule records to store.
#pragma once

#include <string>
#include <vector>

#include "platform/system_date.h"

namespace kv::tests {

// The key of the schedule record: 16 spaces, "SETUP", 29 spaces.
extern const std::string SETUP_KEY;

struct ScheduledTask {
    std::string text;      // at most 25 characters
    std::string interval;  // three digits
    std::string due;       // MMDDYY
};

// A 1000-byte schedule record holding these tasks in its first slots; the other slots empty.
std::string schedule_record(const std::vector<ScheduledTask>& tasks);

// The reminder screen for this schedule record on today (the no-maintenance texts when no
// task falls due).
std::string reminder_output(const std::string& schedule, const platform::CalendarDate& today);
// The reminder screen with the no-maintenance texts: no schedule record.
std::string no_schedule_output();
// The two schedule-read error lines with "CRER", then the no-maintenance screen.
std::string schedule_read_failed_output();
// The database-missing screen.
std::string database_missing_output();

}  // namespace kv::tests
