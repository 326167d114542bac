// kvdb schedule set SLOT --text TEXT --every DAYS --due MM/DD/YY [FILE]: puts one task into one
// slot of the schedule record, creating the record when the file has none.
#include <algorithm>
#include <string>

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/decimal_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule set";
constexpr std::uint32_t MAX_INTERVAL = 999;
constexpr std::string_view UNSET_NEXT_DUE = "000000";

// The slot's 40 bytes: the task text in code page 437 filled with spaces to 25, the interval as
// three digits, the due date MMDDYY and TASK_NEXT_DUE "000000". The text is read like a task
// text of a schedule file: UTF-8 characters of code page 437, \xHH for a byte, \\ and \".
formats::Parsed<std::string> slot_bytes(const ScheduleSetOptions& options) {
    using Result = formats::Parsed<std::string>;
    auto text = formats::unescape_bytes(options.text, formats::EscapeForm::CP437);
    if (!text) return Result::failure("--text \"" + options.text + "\": " + text.error());
    if (text.value().size() > reminder::TASK_TEXT_LENGTH) {
        return Result::failure("--text \"" + options.text + "\" is " +
                               std::to_string(text.value().size()) +
                               " characters long; at most 25 fit");
    }
    const auto every = formats::parse_decimal(options.every, MAX_INTERVAL);
    if (!every) {
        return Result::failure("--every \"" + options.every + "\": " + every.error() +
                               "; the interval is 0 to 999 days");
    }
    const auto due = formats::parse_due_date(options.due, runtime::SystemClock().today().year);
    if (!due) return Result::failure("--due " + due.error());

    std::string bytes = text.value();
    bytes.resize(reminder::TASK_TEXT_LENGTH, ' ');
    const std::string interval = std::to_string(every.value());
    bytes += std::string(3 - interval.size(), '0') + interval;
    bytes += due.value();
    bytes += UNSET_NEXT_DUE;
    return Result::success(std::move(bytes));
}

}  // namespace

int run_schedule_set(const ScheduleSetOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(COMMAND, slot.error(), EXIT_USAGE);
    const auto bytes = slot_bytes(options);
    if (!bytes) return report_failure(COMMAND, bytes.error(), EXIT_USAGE);

    const auto session = open_database(COMMAND, options.file);
    if (!session) return EXIT_FAILED;
    ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    if (read.result == ScheduleRead::Result::ABSENT)
        read.schedule.bytes = formats::empty_schedule_record();
    std::copy(bytes.value().begin(), bytes.value().end(),
              read.schedule.bytes.begin() + (slot.value() - 1) * reminder::SCHEDULE_ENTRY_LENGTH);
    if (const auto problem = write_schedule(*session, read.schedule.bytes, read.schedule.tag)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    return write_standard_output(
        COMMAND,
        "Slot " + std::to_string(slot.value()) + " of " + options.file + ": \"" + options.text +
            "\", every " + std::to_string(std::stoul(options.every)) + " days from " + options.due +
            (read.result == ScheduleRead::Result::ABSENT ? " (the schedule record was created)"
                                                         : "") +
            "\n");
}

}  // namespace kv::tools
