// kvdb schedule import [--allow-empty] SCHEDULE-FILE [FILE]: replaces the schedule record by
// the schedule that a schedule text ("-": standard input) describes. A text that cannot be read
// changes nothing; nor does one that sets no slot (an empty file, only comments) unless
// --allow-empty says that emptying the schedule is meant.
#include <string>

#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule import";

}  // namespace

int run_schedule_import(const CommandContext& context, const ScheduleImportOptions& options) {
    // The schedule file is read before the database's directory becomes the current one.
    const std::string source = input_name(options.schedule_file);
    const auto text = read_input(options.schedule_file);
    if (!text) return report_failure(context, COMMAND, text.error(), EXIT_FAILED);
    const auto record = formats::import_schedule_text(text.value(), context.clock.today().year);
    if (!record) {
        return report_failure(context, COMMAND,
                              source + ":" + record.error() + " (nothing was imported)",
                              EXIT_FAILED);
    }
    if (slots_in_use(record.value()) == 0 && !options.allow_empty) {
        return report_failure(context, COMMAND,
                              source +
                                  " sets no slot, and importing it would empty the whole "
                                  "schedule; nothing was imported. To empty it on purpose, add "
                                  "--allow-empty",
                              EXIT_FAILED);
    }
    const auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    DatabaseSession& session = *open.value().session;
    const platform::Status written =
        write_schedule(session, record.value(), open.value().schedule.tag);
    if (!written) return report_failure(context, COMMAND, written.message(), EXIT_FAILED);
    return write_standard_output(
        context, COMMAND,
        "Stored the schedule of " + source + " in " + session.location().shown + ": " +
            std::to_string(slots_in_use(record.value())) + " of 25 slots in use\n");
}

}  // namespace kv::tools
