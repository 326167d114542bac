// kvdb schedule done SLOT [--date D] [FILE]: the slot's task was done on the day (today unless
// given). A repeating task's due date becomes that day plus its interval, so the reminder counts
// the next time from the day it was done; a task that does not repeat is done for good and its
// slot is emptied. The task text, interval and TASK_NEXT_DUE are kept.
#include <string>

#include "dbio/schedule_record.h"
#include "formats/calendar_text.h"
#include "platform/day_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule done";

platform::CalendarDate due_date(dbio::ScheduleSlot slot, const platform::CalendarDate& day) {
    return platform::date_of_day_number(reminder::due_day_number(slot, day));
}

}  // namespace

int run_schedule_done(const CommandContext& context, const ScheduleDoneOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    // A day written MM/DD is the latest such day up to today: a task is done in the past.
    const auto day =
        chosen_day(context.clock, "--date", options.date, formats::YearlessDay::LATEST);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const dbio::ScheduleBytes& record = schedule.schedule.bytes;
    const std::string slot_name =
        "Slot " + std::to_string(slot.value()) + " of " + schedule.session->location().shown;
    const dbio::ScheduleSlot task = dbio::schedule_slot(record, slot.value());
    if (dbio::has_no_due_date(task)) {
        return report_failure(context, COMMAND,
                              slot_name + " holds no task with a due date; nothing was changed",
                              EXIT_FAILED);
    }
    const std::string text = shown_task_text(task);
    const platform::DayNumber every = reminder::task_interval_days(task);
    const std::string done_on = formats::us_date_text(day.value());
    // The slot as it is to be stored: emptied, or its due date moved on to next_due_date.
    dbio::SlotFields fields = dbio::EMPTY_SLOT;
    std::string next_due_date;
    std::string report;
    if (every == 0) {
        report = slot_name + ": \"" + text + "\" was done on " + done_on +
                 "; it does not repeat, so the slot is now empty\n";
    } else {
        const std::string was = formats::us_date_text(due_date(task, day.value()));
        const platform::CalendarDate next = platform::date_of_day_number(
            platform::day_number(day.value().year, day.value().month, day.value().day) + every);
        const auto stored = formats::stored_due_date(next, context.clock.today().year);
        if (!stored)
            return report_failure(context, COMMAND, "the next due date " + stored.error(),
                                  EXIT_USAGE);
        next_due_date = stored.value();
        fields = dbio::slot_fields(task);
        fields.due_date = next_due_date;
        report = slot_name + ": \"" + text + "\" was done on " + done_on + "; next due " +
                 formats::us_date_text(next) + ", every " + std::to_string(every) +
                 " days (the due date was " + was + ")\n";
    }
    const platform::Status written_slot = write_slot(schedule, slot.value(), fields);
    if (!written_slot) return report_failure(context, COMMAND, written_slot.message(), EXIT_FAILED);
    const int written = write_standard_output(context, COMMAND, report);
    const std::string reason = never_shown_reason(task, context.clock.today());
    if (!reason.empty()) {
        report_warning(
            context, COMMAND,
            "the reminder will never show slot " + std::to_string(slot.value()) + ": " + reason);
    }
    return written;
}

}  // namespace kv::tools
