// kvdb schedule export [--ical] [FILE]: the schedule record as schedule text on standard
// output, or with --ical as an iCalendar file for calendar applications (formats/ical_export.h;
// the two-digit years are placed as the reminder places them today).
#include <string>

#include "formats/ical_export.h"
#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule export";

// The end of each event's UID: the database file's name and the tool's.
std::string uid_domain(const DatabaseSession& session) { return session.location().name + ".kvdb"; }

}  // namespace

int run_schedule_export(const CommandContext& context, const ScheduleExportOptions& options) {
    const ReadingWithoutLocks looking_only;
    const auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    // No record reads like a record of empty slots: the text lists no slot.
    const dbio::ScheduleBytes& record = open.value().schedule.bytes;
    if (options.ical) {
        return write_standard_output(
            context, COMMAND,
            formats::ical_calendar(calendar_tasks(record, context.clock.today()),
                                   uid_domain(*open.value().session), context.clock.utc_seconds()));
    }
    return write_standard_output(context, COMMAND, formats::export_schedule_text(record));
}

}  // namespace kv::tools
