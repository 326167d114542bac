// kvdb schedule show [--all] [--date D] [--json] [FILE]: the schedule's slots as a table (or as
// JSON), with the next occurrence of each task as the reminder computes it, and whether kvdb
// tracks it as overdue (slot_tracking.h).
#include <string>

#include "formats/calendar_text.h"
#include "formats/json_report.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule show";

// Builds the heading line: the file as messages show it, the day in US form, and the used-slot
// count against the fixed 25, for example "3 of 25 slots in use".
std::string title(const ScheduleShowOptions& options, const StoredSchedule& schedule,
                  const platform::CalendarDate& day) {
    std::string text = "Schedule in " + shown_file(options.file) + " on " +
                       formats::us_date_text(day) + ": " +
                       std::to_string(slots_in_use(schedule.bytes)) + " of 25 slots in use";
    // A record shorter than the slot area is noted, since the bytes beyond stored_length were not
    // stored and read as spaces.
    if (schedule.stored_length < schedule.bytes.size()) {
        text += " (the record holds " + std::to_string(schedule.stored_length) +
                " data bytes; the rest reads as spaces)";
    }
    return text + "\n";
}

}  // namespace

int run_schedule_show(const CommandContext& context, const ScheduleShowOptions& options) {
    // Lives until the command returns, so every read below, from opening the schedule to reading
    // its tracking, happens while it is in scope.
    const ReadingWithoutLocks looking_only;
    // An empty --date means today; a bad day is a usage error.
    const auto day = chosen_day(context.clock, "--date", options.date);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    // Tracking is read for the chosen day, so overdue marks are as of --date and not always today.
    const auto tracking = read_tracking(open.value(), day.value());
    if (!tracking) return report_failure(context, COMMAND, tracking.error(), EXIT_FAILED);
    const StoredSchedule& schedule = open.value().schedule;
    // JSON is chosen before the missing-record check, so a file without a schedule record still
    // gets a JSON report built from schedule.bytes.
    if (options.json) {
        return write_standard_output(
            context, COMMAND,
            formats::schedule_json(
                options.file, day.value(),
                slot_reports(schedule.bytes, tracking.value(), day.value(), options.all)));
    }
    // In text form, a missing record gets an explanation and the command that adds a task, instead
    // of an empty table.
    if (!schedule.found) {
        return write_standard_output(
            context, COMMAND,
            shown_file(options.file) +
                " has no schedule record yet: the reminder says that no maintenance "
                "has been scheduled.\nAdd a task with: kvdb schedule set SLOT --text "
                "TEXT --every DAYS --due MM/DD/YY\n");
    }
    return write_standard_output(
        context, COMMAND,
        title(options, schedule, day.value()) +
            format_schedule_table(schedule.bytes, tracking.value(), day.value(), options.all));
}

}  // namespace kv::tools
