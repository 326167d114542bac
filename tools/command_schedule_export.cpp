// kvdb schedule export [FILE]: the schedule record as schedule text on standard output.
#include <string>

#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule export";

}  // namespace

int run_schedule_export(const ScheduleExportOptions& options) {
    const std::string& file = options.file;
    const auto session = open_database(COMMAND, file);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    switch (read.result) {
        case ScheduleRead::Result::FAILED:
            return report_failure(COMMAND, read.problem, EXIT_FAILED);
        case ScheduleRead::Result::ABSENT:
            // No record reads like a record of empty slots: the text lists no slot.
            return write_standard_output(
                COMMAND, formats::export_schedule_text(formats::empty_schedule_record()));
        case ScheduleRead::Result::FOUND:
            break;
    }
    return write_standard_output(COMMAND, formats::export_schedule_text(read.schedule.bytes));
}

}  // namespace kv::tools
