// kvdb schedule set SLOT --text TEXT --every DAYS --due DATE [FILE]: puts one task into one
// slot of the schedule record, creating the record when the file has none. The confirmation
// gives the due date with the four-digit year its stored two digits stand for, and a warning
// goes to standard error when the reminder will never show the task.
#include <string>

#include "dbio/schedule_record.h"
#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/decimal_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule set";
constexpr std::uint32_t MAX_INTERVAL = 999;

// The --text value as a message may quote it.
std::string quoted_text(const std::string& text) {
    return "--text \"" + formats::escape_typed_body_for_message(text) + "\"";
}

// The fields that the options give the slot, as stored: the task text in code page 437, the
// interval as three digits and the due date MMDDYY. The text is read like a task text of a
// schedule file: UTF-8 characters of code page 437, \xHH for a byte, \\ and \".
struct TaskFields {
    std::string text;
    std::string interval;
    std::string due_date;
};

formats::Parsed<TaskFields> task_fields(const ScheduleSetOptions& options,
                                        const platform::CalendarDate& today) {
    using Result = formats::Parsed<TaskFields>;
    auto text = formats::unescape_bytes(options.text, formats::EscapeForm::CP437);
    if (!text) return Result::failure(quoted_text(options.text) + ": " + text.error());
    if (text.value().size() > dbio::TASK_TEXT_LENGTH) {
        return Result::failure(quoted_text(options.text) + " is " +
                               std::to_string(text.value().size()) +
                               " characters long; at most 25 fit");
    }
    const auto every = formats::parse_decimal(options.every, MAX_INTERVAL);
    if (!every) {
        return Result::failure("--every \"" + formats::escape_for_message(options.every) +
                               "\": " + every.error() + "; the interval is 0 to 999 days");
    }
    const auto due_day = formats::parse_day(options.due, today);
    if (!due_day) return Result::failure("--due " + due_day.error());
    const auto due = formats::stored_due_date(due_day.value(), today.year);
    if (!due) return Result::failure("--due " + due.error());

    const std::string interval = std::to_string(every.value());
    return Result::success(
        {std::move(text).value(),
         std::string(dbio::TASK_INTERVAL.length - interval.size(), '0') + interval, due.value()});
}

std::string confirmation(const ScheduleSetOptions& options, std::size_t slot,
                         const dbio::ScheduleBytes& record, const platform::CalendarDate& today,
                         bool record_created) {
    const dbio::ScheduleSlot stored = dbio::schedule_slot(record, slot);
    const platform::CalendarDate due =
        platform::date_of_day_number(reminder::due_day_number(stored, today));
    return "Slot " + std::to_string(slot) + " of " + shown_file(options.file) + ": \"" +
           shown_task_text(stored) + "\", every " +
           std::to_string(reminder::task_interval_days(stored)) + " days from " +
           formats::us_date_text(due) +
           (record_created ? " (the schedule record was created)" : "") + "\n";
}

}  // namespace

int run_schedule_set(const CommandContext& context, const ScheduleSetOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    const platform::CalendarDate now = context.clock.today();
    const auto task = task_fields(options, now);
    if (!task) return report_failure(context, COMMAND, task.error(), EXIT_USAGE);

    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const TaskFields& fields = task.value();
    const platform::Status stored = write_slot(
        schedule, slot.value(), {fields.text, fields.interval, fields.due_date, dbio::UNSET_DATE});
    if (!stored) return report_failure(context, COMMAND, stored.message(), EXIT_FAILED);
    const dbio::ScheduleBytes& record = schedule.schedule.bytes;
    const int written = write_standard_output(
        context, COMMAND,
        confirmation(options, slot.value(), record, now, !schedule.schedule.found));
    const std::string reason = never_shown_reason(dbio::schedule_slot(record, slot.value()), now);
    if (!reason.empty()) {
        report_warning(
            context, COMMAND,
            "the reminder will never show slot " + std::to_string(slot.value()) + ": " + reason);
    }
    return written;
}

}  // namespace kv::tools
