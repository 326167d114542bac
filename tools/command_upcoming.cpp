// kvdb upcoming [--days N] [--date D] [--json] [FILE]: the agenda. First the tasks that kvdb
// tracks as overdue on the day (slot_tracking.h), the most overdue first; then every occurrence
// of every task from the day through the day + N - 1, in date order (ties in slot order), with
// the days until each; the occurrence that the reminder shows on the day is marked. The dates
// of the occurrences are the reminder's own (reminder::occurrences_within,
// reminder::CHOOSE_ENTRY): the reminder keeps counting from the due date of an overdue task.
#include <string>

#include "formats/calendar_text.h"
#include "formats/json_report.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"
#include "tools/slot_tracking.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "upcoming";
constexpr int MAX_DAYS = 36600;
constexpr std::string_view MARK = "*";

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
    if (options.days < 1 || options.days > MAX_DAYS) {
        return report_failure(context, COMMAND,
                              "--days " + std::to_string(options.days) + ": give 1 to 36600 days",
                              EXIT_USAGE);
    }
    const auto day = chosen_day(context.clock, "--date", options.date);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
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
