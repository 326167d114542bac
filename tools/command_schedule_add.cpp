// kvdb schedule add --text TEXT --every DAYS --due DATE [FILE]: puts a task into the lowest slot
// whose task text is blank, creating the schedule record when the file has none, and confirms
// it as `schedule set` does. With every slot holding a task, nothing is changed. The slot's
// tracking (slot_tracking.h) ends, as it holds a new task.
#include <optional>
#include <string>

#include "dbio/schedule_record.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/task_fields.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule add";

std::optional<std::size_t> lowest_free_slot(const dbio::ScheduleBytes& record) {
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        if (has_blank_text(dbio::schedule_slot(record, number))) return number;
    }
    return std::nullopt;
}

std::string full_message(const OpenSchedule& open) {
    return "every slot of " + open.session->location().shown +
           " holds a task (slots 1 to 25); nothing was changed. Free one with: kvdb schedule "
           "clear SLOT, or put the task in place of another with: kvdb schedule set SLOT "
           "--replace ...";
}

}  // namespace

int run_schedule_add(const CommandContext& context, const ScheduleAddOptions& options) {
    const platform::CalendarDate now = context.clock.today();
    const auto task = stored_task(options.text, options.every, options.due, now);
    if (!task) return report_failure(context, COMMAND, task.error(), EXIT_USAGE);

    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const auto slot = lowest_free_slot(schedule.schedule.bytes);
    if (!slot) return report_failure(context, COMMAND, full_message(schedule), EXIT_FAILED);
    const TaskFields& fields = task.value();
    const platform::Status stored = write_slot(
        schedule, *slot, {fields.text, fields.interval, fields.due_date, dbio::UNSET_DATE});
    if (!stored) return report_failure(context, COMMAND, stored.message(), EXIT_FAILED);
    end_tracking_after_change(context, COMMAND, schedule, {*slot});
    return confirm_stored_task(context, COMMAND, options.file, *slot, schedule.schedule.bytes, now,
                               !schedule.schedule.found);
}

}  // namespace kv::tools
