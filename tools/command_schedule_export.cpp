// kvdb schedule export [--ical] [FILE]: the schedule record as schedule text on standard
// output, or with --ical as an iCalendar file for calendar applications (formats/ical_export.h;
// the two-digit years are placed as the reminder places them today).
#include <ctime>
#include <string>

#include "formats/ical_export.h"
#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule export";

// The end of each event's UID: the database file's name and the tool's.
std::string uid_domain(const DatabaseSession& session) { return session.location().name + ".kvdb"; }

}  // namespace

int run_schedule_export(const ScheduleExportOptions& options) {
    const ReadingWithoutLocks looking_only;
    const auto session = open_database(COMMAND, options.file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    const ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    // No record reads like a record of empty slots: the text lists no slot.
    const formats::ScheduleBytes record = read.result == ScheduleRead::Result::FOUND
                                              ? read.schedule.bytes
                                              : formats::empty_schedule_record();
    if (options.ical) {
        return write_standard_output(
            COMMAND, formats::ical_calendar(calendar_tasks(record, today()), uid_domain(*session),
                                            static_cast<long long>(std::time(nullptr))));
    }
    return write_standard_output(COMMAND, formats::export_schedule_text(record));
}

}  // namespace kv::tools
