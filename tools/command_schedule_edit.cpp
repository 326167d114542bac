// kvdb schedule edit SLOT [--text TEXT] [--every DAYS] [--due DATE] [FILE]: changes the fields
// given of the task in one slot and keeps the others (TASK_NEXT_DUE included), confirming the
// task as `schedule set` does. An empty slot has nothing to edit. A change of the text or the
// interval makes it another task, and its tracking (slot_tracking.h) ends; a new due date alone
// keeps it, so a task put off stays tracked from its last completion.
#include <algorithm>
#include <string>

#include "dbio/schedule_record.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/task_fields.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule edit";

// The fields given, as stored; those not given stay empty.
struct GivenFields {
    std::optional<std::string> text;
    std::optional<std::string> interval;
    std::optional<std::string> due_date;
};

formats::Parsed<GivenFields> given_fields(const ScheduleEditOptions& options,
                                          const platform::CalendarDate& today) {
    GivenFields given;
    if (options.text) {
        auto text = stored_task_text(*options.text);
        if (!text) return text.status();
        given.text = std::move(text).value();
    }
    if (options.every) {
        auto interval = stored_interval(*options.every);
        if (!interval) return interval.status();
        given.interval = std::move(interval).value();
    }
    if (options.due) {
        auto due = stored_due(*options.due, today);
        if (!due) return due.status();
        given.due_date = std::move(due).value();
    }
    return formats::Parsed<GivenFields>::success(std::move(given));
}

bool same_field(dbio::ScheduleSlot before, dbio::ScheduleSlot after, dbio::FieldPlace field) {
    return dbio::slot_field(before, field) == dbio::slot_field(after, field);
}

}  // namespace

int run_schedule_edit(const CommandContext& context, const ScheduleEditOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    if (!options.text && !options.every && !options.due) {
        return report_failure(context, COMMAND,
                              "give what to change: --text, --every or --due (any of them)",
                              EXIT_USAGE);
    }
    const platform::CalendarDate now = context.clock.today();
    const auto given = given_fields(options, now);
    if (!given) return report_failure(context, COMMAND, given.error(), EXIT_USAGE);

    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const dbio::ScheduleBytes before = schedule.schedule.bytes;
    const dbio::ScheduleSlot old_slot = dbio::schedule_slot(before, slot.value());
    if (dbio::is_empty_slot(old_slot)) {
        const std::string number = std::to_string(slot.value());
        return report_failure(context, COMMAND,
                              "slot " + number + " of " + schedule.session->location().shown +
                                  " is empty; there is nothing to edit. Put a task into it "
                                  "with: kvdb schedule set " +
                                  number + " --text TEXT --every DAYS --due DAY",
                              EXIT_FAILED);
    }
    dbio::SlotFields fields = dbio::slot_fields(old_slot);
    if (given.value().text) fields.text = *given.value().text;
    if (given.value().interval) fields.interval = *given.value().interval;
    if (given.value().due_date) fields.due_date = *given.value().due_date;
    const platform::Status stored = write_slot(schedule, slot.value(), fields);
    if (!stored) return report_failure(context, COMMAND, stored.message(), EXIT_FAILED);
    const dbio::ScheduleSlot new_slot = dbio::schedule_slot(schedule.schedule.bytes, slot.value());
    if (!same_field(old_slot, new_slot, dbio::TASK_TEXT) ||
        !same_field(old_slot, new_slot, dbio::TASK_INTERVAL)) {
        end_tracking_after_change(context, COMMAND, schedule, {slot.value()});
    }
    return confirm_stored_task(context, COMMAND, options.file, slot.value(),
                               schedule.schedule.bytes, now, false);
}

}  // namespace kv::tools
