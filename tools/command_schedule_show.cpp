// kvdb schedule show [--all] [--date YYYY-MM-DD] [FILE]: the schedule's slots as a table, with
// the next occurrence of each task as the reminder computes it.
#include <memory>
#include <string>

#include "tools/calendar_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule show";

struct ShowOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    std::string date;
    bool all = false;
};

std::string title(const ShowOptions& options, const StoredSchedule& schedule,
                  const runtime::CalendarDate& day) {
    std::string text = "Schedule in " + options.file + " on " + us_date_text(day) + ": " +
                       std::to_string(slots_in_use(schedule.bytes)) + " of 25 slots in use";
    if (schedule.stored_length < schedule.bytes.size()) {
        text += " (the record holds " + std::to_string(schedule.stored_length) +
                " data bytes; the rest reads as spaces)";
    }
    return text + "\n";
}

int show_schedule(const ShowOptions& options) {
    const auto day = chosen_day(options.date);
    if (!day) return report_failure(COMMAND, day.error(), EXIT_USAGE);
    const auto session = open_database(COMMAND, options.file);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    switch (read.result) {
        case ScheduleRead::Result::FAILED:
            return report_failure(COMMAND, read.problem, EXIT_FAILED);
        case ScheduleRead::Result::ABSENT:
            return write_standard_output(
                COMMAND, options.file +
                             " has no schedule record yet: the reminder says that no maintenance "
                             "has been scheduled.\nAdd a task with: kvdb schedule set SLOT --text "
                             "TEXT --every DAYS --due MM/DD/YY\n");
        case ScheduleRead::Result::FOUND:
            break;
    }
    return write_standard_output(
        COMMAND, title(options, read.schedule, day.value()) +
                     format_schedule_table(read.schedule.bytes, day.value(), options.all));
}

}  // namespace

void add_schedule_show_command(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "show",
        "Show the schedule as a table: slot, task text, interval, due date and the "
        "next occurrence as the reminder computes it");
    auto options = std::make_shared<ShowOptions>();
    command->add_flag("--all", options->all, "List the empty slots too");
    command->add_option("--date", options->date,
                        "Compute the next occurrences as on this day, YYYY-MM-DD (default today)");
    command->add_option("FILE", options->file, "Database file (default KV.DAT)");
    command->callback([options, &exit_status] { exit_status = show_schedule(*options); });
}

}  // namespace kv::tools
