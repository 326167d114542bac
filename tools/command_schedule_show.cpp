// kvdb schedule show [--all] [--date D] [--json] [FILE]: the schedule's slots as a table (or as
// JSON), with the next occurrence of each task as the reminder computes it.
#include <string>

#include "formats/calendar_text.h"
#include "formats/json_report.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule show";

std::string title(const ScheduleShowOptions& options, const StoredSchedule& schedule,
                  const platform::CalendarDate& day) {
    std::string text = "Schedule in " + shown_file(options.file) + " on " +
                       formats::us_date_text(day) + ": " +
                       std::to_string(slots_in_use(schedule.bytes)) + " of 25 slots in use";
    if (schedule.stored_length < schedule.bytes.size()) {
        text += " (the record holds " + std::to_string(schedule.stored_length) +
                " data bytes; the rest reads as spaces)";
    }
    return text + "\n";
}

}  // namespace

int run_schedule_show(const ScheduleShowOptions& options) {
    const ReadingWithoutLocks looking_only;
    const auto day = chosen_day("--date", options.date);
    if (!day) return report_failure(COMMAND, day.error(), EXIT_USAGE);
    const auto session = open_database(COMMAND, options.file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    if (options.json) {
        const formats::ScheduleBytes record = read.result == ScheduleRead::Result::FOUND
                                                  ? read.schedule.bytes
                                                  : formats::empty_schedule_record();
        return write_standard_output(
            COMMAND, formats::schedule_json(options.file, day.value(),
                                            slot_reports(record, day.value(), options.all)));
    }
    switch (read.result) {
        case ScheduleRead::Result::FAILED:
        case ScheduleRead::Result::ABSENT:
            return write_standard_output(
                COMMAND, shown_file(options.file) +
                             " has no schedule record yet: the reminder says that no maintenance "
                             "has been scheduled.\nAdd a task with: kvdb schedule set SLOT --text "
                             "TEXT --every DAYS --due MM/DD/YY\n");
        case ScheduleRead::Result::FOUND:
            break;
    }
    return write_standard_output(
        COMMAND, title(options, read.schedule, day.value()) +
                     format_schedule_table(read.schedule.bytes, day.value(), options.all));
}

}  // namespace kv::tools
