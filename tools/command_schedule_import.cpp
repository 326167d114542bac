// kvdb schedule import SCHEDULE-FILE [FILE]: replaces the schedule record by the schedule that a
// schedule text describes. A text that cannot be read changes nothing.
#include <memory>
#include <string>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_table.h"
#include "tools/schedule_text.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule import";

struct ImportOptions {
    std::string schedule_file;
    std::string file{DEFAULT_DATABASE_FILE};
};

int import_schedule(const ImportOptions& options) {
    // The schedule file is read before the database's directory becomes the current one.
    const auto text = read_whole_file(options.schedule_file);
    if (!text) return report_failure(COMMAND, text.error(), EXIT_FAILED);
    const auto record = import_schedule_text(text.value());
    if (!record) {
        return report_failure(
            COMMAND, options.schedule_file + ":" + record.error() + " (nothing was imported)",
            EXIT_FAILED);
    }
    const auto session = open_database(COMMAND, options.file);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    if (const auto problem = write_schedule(*session, record.value(), read.schedule.tag)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    return write_standard_output(
        COMMAND, "Stored the schedule of " + options.schedule_file + " in " + options.file + ": " +
                     std::to_string(slots_in_use(record.value())) + " of 25 slots in use\n");
}

}  // namespace

void add_schedule_import_command(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "import",
        "Replace the schedule by the one a schedule text describes (as written by "
        "kvdb schedule export)");
    auto options = std::make_shared<ImportOptions>();
    command->add_option("SCHEDULE-FILE", options->schedule_file, "Schedule text file (UTF-8)")
        ->required();
    command->add_option("FILE", options->file, "Database file (default KV.DAT)");
    command->callback([options, &exit_status] { exit_status = import_schedule(*options); });
}

}  // namespace kv::tools
