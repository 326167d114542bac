// kvdb schedule set SLOT --text TEXT --every DAYS --due DATE [FILE]: puts one task into one
// slot of the schedule record, creating the record when the file has none. The confirmation
// gives the due date with the four-digit year its stored two digits stand for, and a warning
// goes to standard error when the reminder will never show the task.
#include <algorithm>
#include <string>

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/decimal_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule set";
constexpr std::uint32_t MAX_INTERVAL = 999;
constexpr std::string_view UNSET_NEXT_DUE = "000000";

// The --text value as a message may quote it.
std::string quoted_text(const std::string& text) {
    return "--text \"" + formats::escape_typed_body_for_message(text) + "\"";
}

// The slot's 40 bytes: the task text in code page 437 filled with spaces to 25, the interval as
// three digits, the due date MMDDYY and TASK_NEXT_DUE "000000". The text is read like a task
// text of a schedule file: UTF-8 characters of code page 437, \xHH for a byte, \\ and \".
formats::Parsed<std::string> slot_bytes(const ScheduleSetOptions& options,
                                        const platform::CalendarDate& today) {
    using Result = formats::Parsed<std::string>;
    auto text = formats::unescape_bytes(options.text, formats::EscapeForm::CP437);
    if (!text) return Result::failure(quoted_text(options.text) + ": " + text.error());
    if (text.value().size() > reminder::TASK_TEXT_LENGTH) {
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

    std::string bytes = text.value();
    bytes.resize(reminder::TASK_TEXT_LENGTH, ' ');
    const std::string interval = std::to_string(every.value());
    bytes += std::string(3 - interval.size(), '0') + interval;
    bytes += due.value();
    bytes += UNSET_NEXT_DUE;
    return Result::success(std::move(bytes));
}

std::string confirmation(const ScheduleSetOptions& options, std::size_t slot,
                         const formats::ScheduleBytes& record, const platform::CalendarDate& today,
                         bool record_created) {
    const formats::ScheduleSlot stored = schedule_slot(record, slot);
    const platform::CalendarDate due =
        platform::date_of_day_number(reminder::due_day_number(stored, today));
    return "Slot " + std::to_string(slot) + " of " + shown_file(options.file) + ": \"" +
           shown_task_text(stored) + "\", every " +
           std::to_string(reminder::task_interval_days(stored)) + " days from " +
           formats::us_date_text(due) +
           (record_created ? " (the schedule record was created)" : "") + "\n";
}

}  // namespace

int run_schedule_set(const ScheduleSetOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(COMMAND, slot.error(), EXIT_USAGE);
    const platform::CalendarDate now = today();
    const auto bytes = slot_bytes(options, now);
    if (!bytes) return report_failure(COMMAND, bytes.error(), EXIT_USAGE);

    const auto session = open_database(COMMAND, options.file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    if (read.result == ScheduleRead::Result::ABSENT) {
        read.schedule.bytes = formats::empty_schedule_record();
    }
    std::copy(bytes.value().begin(), bytes.value().end(),
              read.schedule.bytes.begin() + (slot.value() - 1) * reminder::SCHEDULE_ENTRY_LENGTH);
    if (const auto problem = write_schedule(*session, read.schedule.bytes, read.schedule.tag)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    const int written =
        write_standard_output(COMMAND, confirmation(options, slot.value(), read.schedule.bytes, now,
                                                    read.result == ScheduleRead::Result::ABSENT));
    const std::string reason =
        never_shown_reason(schedule_slot(read.schedule.bytes, slot.value()), now);
    if (!reason.empty()) {
        report_warning(COMMAND, "the reminder will never show slot " +
                                    std::to_string(slot.value()) + ": " + reason);
    }
    return written;
}

}  // namespace kv::tools
