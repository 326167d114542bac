// kvdb schedule export [--ical [--alarm-before DAYS] [--name NAME]] [FILE]: the schedule record
// as schedule text on standard output, or with --ical as an iCalendar file for calendar
// applications (formats/ical_export.h; the two-digit years are placed as the reminder places
// them today). The events' UIDs carry the database's identity (database_identity.h), stored or
// derived from its path: export only looks, and never stores one.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "formats/ical_export.h"
#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_identity.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_access.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule export";

// The calendar's name when none is given: the database's folder (the current directory, which
// the command entered) and its name, as "house/KV.DAT".
platform::Result<std::string> default_calendar_name(const DatabaseSession& session) {
    const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
    if (!directory) {
        return platform::Status::failed("cannot find the folder of " + session.location().shown +
                                        ": " + std::strerror(errno));
    }
    const std::string path = directory.get();
    const std::string folder = path.substr(path.find_last_of('/') + 1);
    return platform::Result<std::string>::success(folder + "/" + session.location().name);
}

// The calendar's settings for the open database.
platform::Result<formats::CalendarSettings> calendar_settings(const CommandContext& context,
                                                              const ScheduleExportOptions& options,
                                                              DatabaseSession& session) {
    formats::CalendarSettings settings;
    const auto identity = database_identity(session);
    if (!identity) return identity.status();
    settings.uid_domain = identity.value() + ".kvdb";
    if (options.name) {
        settings.name = *options.name;
    } else {
        auto name = default_calendar_name(session);
        if (!name) return name.status();
        settings.name = std::move(name).value();
    }
    settings.alarm_days_before = options.alarm_before;
    settings.stamp_utc = context.clock.utc_seconds();
    return platform::Result<formats::CalendarSettings>::success(std::move(settings));
}

}  // namespace

int run_schedule_export(const CommandContext& context, const ScheduleExportOptions& options) {
    const ReadingWithoutLocks looking_only;
    const auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    // No record reads like a record of empty slots: the text lists no slot.
    const dbio::ScheduleBytes& record = open.value().schedule.bytes;
    if (options.ical) {
        const auto settings = calendar_settings(context, options, *open.value().session);
        if (!settings) return report_failure(context, COMMAND, settings.error(), EXIT_FAILED);
        return write_standard_output(
            context, COMMAND,
            formats::ical_calendar(calendar_tasks(record, context.clock.today()),
                                   settings.value()));
    }
    return write_standard_output(context, COMMAND, formats::export_schedule_text(record));
}

}  // namespace kv::tools
