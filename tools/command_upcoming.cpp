// kvdb upcoming [--days N] [--date D] [--json] [FILE]: the agenda. First the tasks that kvdb
// tracks as overdue on the day (slot_tracking.h), the most overdue first; then every occurrence
// of every task from the day through the day + N - 1, in date order (ties in slot order), with
// the days until each; the occurrence that the reminder shows on the day is marked. The dates
// of the occurrences are the reminder's own (reminder::occurrences_within,
// reminder::CHOOSE_ENTRY): the reminder keeps counting from the due date of an overdue task.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>

#include "formats/calendar_text.h"
#include "formats/json_report.h"
#include "platform/day_number.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"
#include "tools/slot_tracking.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "upcoming";
constexpr std::string_view MARK = "*";
constexpr platform::CalendarDate LAST_SHOWN_DAY{9999, 12, 31};

platform::DayNumber day_number_of(const platform::CalendarDate& day) {
    return platform::day_number(day.year, day.month, day.day);
}

bool is_all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// For a FILE that does not exist and reads as a number, the option it was most likely meant
// for: "--days 7" for 7, "--date +7" for +7 (or -7).
std::optional<std::string> misplaced_number(const std::string& file) {
    const bool has_sign = file.starts_with('+') || file.starts_with('-');
    if (!is_all_digits(std::string_view(file).substr(has_sign ? 1 : 0))) return std::nullopt;
    if (::access(file.c_str(), F_OK) == 0 || errno != ENOENT) return std::nullopt;
    return (has_sign ? "--date " : "--days ") + file;
}

// Why the listed days cannot end after LAST_SHOWN_DAY, whose year is the last one with four
// digits; nothing when they end on it or before.
std::optional<std::string> past_the_last_day(const platform::CalendarDate& day, int days) {
    const platform::DayNumber room = day_number_of(LAST_SHOWN_DAY) - day_number_of(day) + 1;
    if (days <= room) return std::nullopt;
    return "--days " + std::to_string(days) + " from " + formats::us_date_text(day) +
           " would run past " + formats::us_date_text(LAST_SHOWN_DAY) +
           ", the last day kvdb shows; give at most " + std::to_string(room) + " days";
}

std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string left_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string days_text(platform::DayNumber days) {
    if (days == 0) return "today";
    if (days == 1) return "tomorrow";
    return "in " + std::to_string(days) + " days";
}

// "  04/02/2026  overdue          7  TASK: overdue since 04/02/26 (255 days)".
std::string overdue_row(const formats::OverdueReport& task) {
    return "  " + formats::us_date_text(*task.tracking.overdue_since) + "  " +
           left_aligned("overdue", 12) + "  " + right_aligned(std::to_string(task.slot), 4) + "  " +
           task.text + ": " +
           overdue_text(*task.tracking.overdue_since, *task.tracking.overdue_days) + "\n";
}

std::string counts(const std::vector<formats::OverdueReport>& overdue,
                   const std::vector<formats::OccurrenceReport>& occurrences) {
    std::string text;
    if (!overdue.empty()) {
        text = std::to_string(overdue.size()) + (overdue.size() == 1 ? " task" : " tasks") +
               " overdue, ";
    }
    return text + std::to_string(occurrences.size()) +
           (occurrences.size() == 1 ? " occurrence" : " occurrences");
}

std::string agenda(const UpcomingOptions& options, const platform::CalendarDate& day,
                   const std::vector<formats::OverdueReport>& overdue,
                   const std::vector<formats::OccurrenceReport>& occurrences) {
    const platform::CalendarDate last = platform::date_of_day_number(
        platform::day_number(day.year, day.month, day.day) + options.days - 1);
    std::string text = "Upcoming in " + shown_file(options.file) + " from " +
                       formats::us_date_text(day) + " to " + formats::us_date_text(last) + ": " +
                       counts(overdue, occurrences) + "\n";
    if (occurrences.empty() && overdue.empty()) return text;
    text += "  date        when          slot  task\n";
    for (const formats::OverdueReport& task : overdue) text += overdue_row(task);
    bool marked = false;
    for (const formats::OccurrenceReport& occurrence : occurrences) {
        text += (occurrence.reminder ? std::string(MARK) : " ") + " " +
                formats::us_date_text(occurrence.date) + "  " +
                left_aligned(days_text(occurrence.days), 12) + "  " +
                right_aligned(std::to_string(occurrence.slot), 4) + "  " + occurrence.text + "\n";
        marked = marked || occurrence.reminder;
    }
    if (marked)
        text += std::string(MARK) + " the task the reminder shows on " +
                formats::us_date_text(day) + "\n";
    return text;
}

}  // namespace

int run_upcoming(const CommandContext& context, const UpcomingOptions& options) {
    const ReadingWithoutLocks looking_only;
    if (options.days < 1 || options.days > UPCOMING_MAX_DAYS) {
        return report_failure(context, COMMAND,
                              "--days takes days from 1 to " + std::to_string(UPCOMING_MAX_DAYS) +
                                  ", not " + std::to_string(options.days),
                              EXIT_USAGE);
    }
    if (const auto meant = misplaced_number(options.file)) {
        return report_failure(
            context, COMMAND,
            "there is no file " + shown_file(options.file) + " (did you mean " + *meant + "?)",
            EXIT_USAGE);
    }
    const auto day = chosen_day(context.clock, "--date", options.date);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
    if (const auto past = past_the_last_day(day.value(), options.days)) {
        return report_failure(context, COMMAND, *past, EXIT_USAGE);
    }
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    const auto tracking = read_tracking(open.value(), day.value());
    if (!tracking) return report_failure(context, COMMAND, tracking.error(), EXIT_FAILED);
    const dbio::ScheduleBytes& record = open.value().schedule.bytes;
    const auto overdue = overdue_tasks(record, tracking.value());
    const auto occurrences =
        upcoming_occurrences(record, tracking.value(), day.value(), options.days);
    if (options.json) {
        return write_standard_output(
            context, COMMAND,
            formats::upcoming_json(options.file, day.value(), options.days, overdue, occurrences));
    }
    return write_standard_output(context, COMMAND,
                                 agenda(options, day.value(), overdue, occurrences));
}

}  // namespace kv::tools
