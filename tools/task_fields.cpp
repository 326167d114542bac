/*
 * Turns the typed --text, --every and --due values into the fixed-width strings a schedule slot
 * stores, and words what set, add and edit report about the slot afterwards. stored_task runs the
 * three field conversions in order and stops at the first that fails, so the user sees one field's
 * message at a time. Once the caller has stored the slot, confirm_stored_task writes the
 * confirmation line and then any never-shown warning, both read back from the record rather than
 * from what was typed.
 */
#include "tools/task_fields.h"

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/decimal_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

// The largest value parse_decimal accepts for --every; it also keeps the digits within the
// three-character field, so the zero padding in stored_interval never needs a negative count.
constexpr std::uint32_t MAX_INTERVAL = 999;

// The --text value as a message may quote it.
std::string quoted_text(const std::string& text) {
    // Messages quote the string as typed, not the unescaped bytes, so the user recognises their
    // own input.
    return "--text \"" + formats::escape_typed_body_for_message(text) + "\"";
}

}  // namespace

formats::Parsed<std::string> stored_task_text(const std::string& typed) {
    using Result = formats::Parsed<std::string>;
    auto text = formats::unescape_bytes(typed, formats::EscapeForm::CP437);
    if (!text) return Result::failure(quoted_text(typed) + ": " + text.error());
    // The limit is checked after unescaping, so "\x41" counts as one byte, not four.
    if (text.value().size() > dbio::TASK_TEXT_LENGTH) {
        return Result::failure(quoted_text(typed) + " is " + std::to_string(text.value().size()) +
                               " characters long; at most 25 fit");
    }
    return text;
}

formats::Parsed<std::string> stored_interval(const std::string& typed) {
    using Result = formats::Parsed<std::string>;
    const auto every = formats::parse_decimal(typed, MAX_INTERVAL);
    if (!every) {
        return Result::failure("--every \"" + formats::escape_for_message(typed) +
                               "\": " + every.error() + "; the interval is 0 to 999 days");
    }
    // Left-padded with zeros to the field's length: 7 becomes "007", 90 becomes "090", 0 becomes
    // "000".
    const std::string interval = std::to_string(every.value());
    return Result::success(std::string(dbio::TASK_INTERVAL.length - interval.size(), '0') +
                           interval);
}

formats::Parsed<std::string> stored_due(const std::string& typed,
                                        const platform::CalendarDate& today) {
    using Result = formats::Parsed<std::string>;
    // Two steps, each prefixing its failure with "--due ": parse_day reads the typed form counted
    // from today, then stored_due_date checks the day's year against today.year before writing it
    // as MMDDYY.
    const auto due_day = formats::parse_day(typed, today);
    if (!due_day) return Result::failure("--due " + due_day.error());
    const auto due = formats::stored_due_date(due_day.value(), today.year);
    if (!due) return Result::failure("--due " + due.error());
    return due;
}

formats::Parsed<TaskFields> stored_task(const std::string& text, const std::string& every,
                                        const std::string& due,
                                        const platform::CalendarDate& today) {
    using Result = formats::Parsed<TaskFields>;
    // The fields are checked in this order, and a later field is not parsed once an earlier one
    // has failed.
    auto stored_text = stored_task_text(text);
    if (!stored_text) return stored_text.status();
    auto interval = stored_interval(every);
    if (!interval) return interval.status();
    auto due_date = stored_due(due, today);
    if (!due_date) return due_date.status();
    return Result::success(
        {std::move(stored_text).value(), std::move(interval).value(), std::move(due_date).value()});
}

bool has_blank_text(dbio::ScheduleSlot slot) {
    // Only spaces, or no characters at all, count as blank, since either way no non-space is
    // found.
    return dbio::slot_field(slot, dbio::TASK_TEXT).find_first_not_of(' ') == std::string_view::npos;
}

std::string quoted_task(const dbio::ScheduleBytes& record, std::size_t n) {
    return "\"" + shown_task_text(dbio::schedule_slot(record, n)) + "\"";
}

std::string task_confirmation(const std::string& file, std::size_t n,
                              const dbio::ScheduleBytes& record,
                              const platform::CalendarDate& today, bool record_created) {
    // Reads the stored slot back, so the interval and date shown are what the reminder will use.
    const dbio::ScheduleSlot stored = dbio::schedule_slot(record, n);
    const std::string every =
        ", every " + std::to_string(reminder::task_interval_days(stored)) + " days";
    // A slot with no due date gets the skip notice instead of a date; otherwise the due day
    // number, worked out from the slot and today, is shown as a US date.
    const std::string from = dbio::has_no_due_date(stored)
                                 ? ", no due date (the reminder skips the slot)"
                                 : " from " + formats::us_date_text(platform::date_of_day_number(
                                                  reminder::due_day_number(stored, today)));
    return "Slot " + std::to_string(n) + " of " + shown_file(file) + ": " + quoted_task(record, n) +
           every + from + (record_created ? " (the schedule record was created)" : "") + "\n";
}

void warn_when_never_shown(const CommandContext& context, std::string_view command,
                           const dbio::ScheduleBytes& record, std::size_t n,
                           const platform::CalendarDate& today) {
    // An empty reason means the reminder will show the slot at some point, and nothing is warned.
    const std::string reason = never_shown_reason(dbio::schedule_slot(record, n), today);
    if (!reason.empty()) {
        report_warning(context, command,
                       "the reminder will never show slot " + std::to_string(n) + ": " + reason);
    }
}

int confirm_stored_task(const CommandContext& context, std::string_view command,
                        const std::string& file, std::size_t n, const dbio::ScheduleBytes& record,
                        const platform::CalendarDate& today, bool record_created) {
    // The warning follows even when writing the confirmation failed; the returned status reflects
    // only that write.
    const int written = write_standard_output(
        context, command, task_confirmation(file, n, record, today, record_created));
    warn_when_never_shown(context, command, record, n, today);
    return written;
}

}  // namespace kv::tools
