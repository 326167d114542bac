// kvdb schedule set SLOT --text TEXT --every DAYS --due DATE [--replace] [FILE]: puts one task
// into one slot of the schedule record, creating the record when the file has none. A slot that
// holds a task (its text is not blank) is only given another with --replace, so that a mistyped
// slot number never loses a task. The confirmation gives the due date with the four-digit year
// its stored two digits stand for, and a warning goes to standard error when the reminder will
// never show the task. The slot's tracking (slot_tracking.h) ends: it holds a new task.
#include <string>

#include "dbio/schedule_record.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/task_fields.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule set";

std::string occupied_message(const OpenSchedule& open, std::size_t slot) {
    const std::string number = std::to_string(slot);
    return "slot " + number + " of " + open.session->location().shown + " holds " +
           quoted_task(open.schedule.bytes, slot) +
           "; nothing was changed. To put the new task in its place, add --replace; to change "
           "one field of it, use: kvdb schedule edit " +
           number;
}

}  // namespace

int run_schedule_set(const CommandContext& context, const ScheduleSetOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    const platform::CalendarDate now = context.clock.today();
    const auto task = stored_task(options.text, options.every, options.due, now);
    if (!task) return report_failure(context, COMMAND, task.error(), EXIT_USAGE);

    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    if (!options.replace &&
        !has_blank_text(dbio::schedule_slot(schedule.schedule.bytes, slot.value()))) {
        return report_failure(context, COMMAND, occupied_message(schedule, slot.value()),
                              EXIT_FAILED);
    }
    const TaskFields& fields = task.value();
    const platform::Status stored = write_slot(
        schedule, slot.value(), {fields.text, fields.interval, fields.due_date, dbio::UNSET_DATE});
    if (!stored) return report_failure(context, COMMAND, stored.message(), EXIT_FAILED);
    end_tracking_after_change(context, COMMAND, schedule, {slot.value()});
    return confirm_stored_task(context, COMMAND, options.file, slot.value(),
                               schedule.schedule.bytes, now, !schedule.schedule.found);
}

}  // namespace kv::tools
