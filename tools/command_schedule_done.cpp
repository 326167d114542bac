// kvdb schedule done SLOT [--date D] [FILE]: the slot's task was done on the day (today unless
// given). A repeating task's due date becomes that day plus its interval, so the reminder counts
// the next time from the day it was done; a task that does not repeat is done for good and its
// slot is emptied. The task text, interval and TASK_NEXT_DUE are kept.
#include <algorithm>
#include <string>

#include "formats/calendar_text.h"
#include "reminder/evaluate_schedule.h"
#include "platform/day_number.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule done";
constexpr std::size_t DUE_DATE_AT = reminder::TASK_TEXT_LENGTH + 3;

platform::CalendarDate due_date(formats::ScheduleSlot slot, const platform::CalendarDate& day) {
    return platform::date_of_day_number(reminder::due_day_number(slot, day));
}

void put_slot(formats::ScheduleBytes& record, std::size_t slot, std::string_view bytes,
              std::size_t at) {
    std::copy(bytes.begin(), bytes.end(),
              record.begin() + (slot - 1) * reminder::SCHEDULE_ENTRY_LENGTH + at);
}

}  // namespace

int run_schedule_done(const ScheduleDoneOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(COMMAND, slot.error(), EXIT_USAGE);
    const auto day = chosen_day("--date", options.date);
    if (!day) return report_failure(COMMAND, day.error(), EXIT_USAGE);
    const auto session = open_database(COMMAND, options.file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    const std::string slot_name =
        "Slot " + std::to_string(slot.value()) + " of " + session->location().shown;
    if (read.result == ScheduleRead::Result::ABSENT ||
        reminder::is_empty_entry(schedule_slot(read.schedule.bytes, slot.value()))) {
        return report_failure(COMMAND,
                              slot_name + " holds no task with a due date; nothing was changed",
                              EXIT_FAILED);
    }
    formats::ScheduleBytes& record = read.schedule.bytes;
    const formats::ScheduleSlot task = schedule_slot(record, slot.value());
    const std::string text = shown_task_text(task);
    const platform::DayNumber every = reminder::task_interval_days(task);
    const std::string done_on = formats::us_date_text(day.value());
    std::string report;
    if (every == 0) {
        const formats::ScheduleBytes empty = formats::empty_schedule_record();
        const formats::ScheduleSlot empty_slot = schedule_slot(empty, slot.value());
        put_slot(
            record, slot.value(),
            std::string_view(reinterpret_cast<const char*>(empty_slot.data()), empty_slot.size()),
            0);
        report = slot_name + ": \"" + text + "\" was done on " + done_on +
                 "; it does not repeat, so the slot is now empty\n";
    } else {
        const std::string was = formats::us_date_text(due_date(task, day.value()));
        const platform::CalendarDate next = platform::date_of_day_number(
            platform::day_number(day.value().year, day.value().month, day.value().day) + every);
        const auto stored = formats::stored_due_date(next, today().year);
        if (!stored)
            return report_failure(COMMAND, "the next due date " + stored.error(), EXIT_USAGE);
        put_slot(record, slot.value(), stored.value(), DUE_DATE_AT);
        report = slot_name + ": \"" + text + "\" was done on " + done_on + "; next due " +
                 formats::us_date_text(next) + ", every " + std::to_string(every) +
                 " days (the due date was " + was + ")\n";
    }
    if (const auto problem = write_schedule(*session, record, read.schedule.tag)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    const int written = write_standard_output(COMMAND, report);
    const std::string reason = never_shown_reason(schedule_slot(record, slot.value()), today());
    if (!reason.empty()) {
        report_warning(COMMAND, "the reminder will never show slot " +
                                    std::to_string(slot.value()) + ": " + reason);
    }
    return written;
}

}  // namespace kv::tools
