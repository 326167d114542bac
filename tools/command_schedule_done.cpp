// kvdb schedule done SLOT [--date D] [--force] [FILE]: the slot's task was done on the day (today
// unless given; a day after today only with --force, as a day still to come is most often a
// mistyped date). A repeating task's due date becomes that day plus its interval, so the reminder
// counts the next time from the day it was done; a task that does not repeat is done for good and
// its slot is emptied. The task text, interval and TASK_NEXT_DUE are kept.
//
// The schedule change is stored first, then the completion is added to the history
// (completion_history.h): a crash between the two loses at most the history entry. From the
// completion on, the slot is tracked (slot_tracking.h). The due date it settled, which the
// confirmation and the history give, is the tracked due date, or for a task on the reminder's
// fixed recurrence its occurrence nearest to the day done (settled_due_date).
#include <string>

#include "dbio/schedule_record.h"
#include "formats/calendar_text.h"
#include "platform/day_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/completion_history.h"
#include "tools/schedule_access.h"
#include "tools/slot_tracking.h"
#include "tools/task_fields.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule done";

platform::DayNumber day_number_of(const platform::CalendarDate& date) {
    return platform::day_number(date.year, date.month, date.day);
}

std::string future_day_message(const platform::CalendarDate& day,
                               const platform::CalendarDate& today) {
    return "--date " + formats::us_date_text(day) + " lies after today (" +
           formats::us_date_text(today) +
           "); nothing was changed. To mark the task done on a day still to come, add --force";
}

// Adds the completion to the history; the task stays marked done when that fails.
void record_completion(const CommandContext& context, OpenSchedule& schedule,
                       const Completion& completion) {
    const auto recorded = add_completion(*schedule.session, completion);
    if (!recorded) {
        report_warning(context, COMMAND,
                       "the task is marked done, but its completion could not be added to the "
                       "history: " +
                           recorded.error());
    }
}

}  // namespace

int run_schedule_done(const CommandContext& context, const ScheduleDoneOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    // A day written MM/DD is the latest such day up to today: a task is done in the past.
    const auto day =
        chosen_day(context.clock, "--date", options.date, formats::YearlessDay::LATEST);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
    const platform::CalendarDate today = context.clock.today();
    if (!options.force && day_number_of(day.value()) > day_number_of(today)) {
        return report_failure(context, COMMAND, future_day_message(day.value(), today),
                              EXIT_FAILED);
    }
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
    const auto tracking = read_tracking(schedule, day.value());
    if (!tracking) return report_failure(context, COMMAND, tracking.error(), EXIT_FAILED);
    const platform::CalendarDate was =
        settled_due_date(task, tracking.value()[slot.value() - 1], day.value());
    const Completion completion = completion_of(task, slot.value(), day.value(), was);
    // The slot as it is to be stored: emptied, or its due date moved on to next_due_date.
    dbio::SlotFields fields = dbio::EMPTY_SLOT;
    std::string next_due_date;
    std::string report;
    if (every == 0) {
        report = slot_name + ": \"" + text + "\" was done on " + done_on +
                 "; it does not repeat, so the slot is now empty\n";
    } else {
        const platform::CalendarDate next =
            platform::date_of_day_number(day_number_of(day.value()) + every);
        const auto stored = formats::stored_due_date(next, today.year);
        if (!stored)
            return report_failure(context, COMMAND, "the next due date " + stored.error(),
                                  EXIT_USAGE);
        next_due_date = stored.value();
        fields = dbio::slot_fields(task);
        fields.due_date = next_due_date;
        report = slot_name + ": \"" + text + "\" was done on " + done_on + "; next due " +
                 formats::us_date_text(next) + ", every " + std::to_string(every) +
                 " days (the due date was " + formats::us_date_text(was) + ")\n";
    }
    const platform::Status written_slot = write_slot(schedule, slot.value(), fields);
    if (!written_slot) return report_failure(context, COMMAND, written_slot.message(), EXIT_FAILED);
    record_completion(context, schedule, completion);
    const int written = write_standard_output(context, COMMAND, report);
    warn_when_never_shown(context, COMMAND, record, slot.value(), today);
    return written;
}

}  // namespace kv::tools
