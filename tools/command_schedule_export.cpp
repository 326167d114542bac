// kvdb schedule export [FILE]: the schedule record as schedule text on standard output.
#include <memory>
#include <string>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_text.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule export";

int export_schedule(const std::string& file) {
    const auto session = open_database(COMMAND, file);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    switch (read.result) {
        case ScheduleRead::Result::FAILED:
            return report_failure(COMMAND, read.problem, EXIT_FAILED);
        case ScheduleRead::Result::ABSENT:
            // No record reads like a record of empty slots: the text lists no slot.
            return write_standard_output(COMMAND, export_schedule_text(empty_schedule_record()));
        case ScheduleRead::Result::FOUND:
            break;
    }
    return write_standard_output(COMMAND, export_schedule_text(read.schedule.bytes));
}

}  // namespace

void add_schedule_export_command(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "export", "Write the schedule as an editable UTF-8 text to standard output");
    auto file = std::make_shared<std::string>(DEFAULT_DATABASE_FILE);
    command->add_option("FILE", *file, "Database file (default KV.DAT)");
    command->footer("Load the text back with: kvdb schedule import SCHEDULE-FILE [FILE]");
    command->callback([file, &exit_status] { exit_status = export_schedule(*file); });
}

}  // namespace kv::tools
