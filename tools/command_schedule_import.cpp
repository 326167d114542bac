// kvdb schedule import SCHEDULE-FILE [FILE]: replaces the schedule record by the schedule that a
// schedule text describes. A text that cannot be read changes nothing.
#include <string>

#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule import";

}  // namespace

int run_schedule_import(const ScheduleImportOptions& options) {
    // The schedule file is read before the database's directory becomes the current one.
    const auto text = read_whole_file(options.schedule_file);
    if (!text) return report_failure(COMMAND, text.error(), EXIT_FAILED);
    const auto record = formats::import_schedule_text(text.value());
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

}  // namespace kv::tools
