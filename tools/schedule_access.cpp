/*
 * Opens the database and reads its schedule record into an OpenSchedule whose session every later
 * call uses, so open_schedule must succeed first. write_slot edits the held record bytes and
 * stores them. read_tracking pairs those bytes with the completion history.
 * end_tracking_after_change records in that history the end of tracking for changed slots.
 */
#include "tools/schedule_access.h"

#include <utility>

#include "tools/command_support.h"
#include "tools/completion_history.h"

namespace kv::tools {

platform::Result<OpenSchedule> open_schedule(const CommandContext& context,
                                             std::string_view command, const std::string& file,
                                             int wait_seconds) {
    auto opened = try_open_database(context, command, file, wait_seconds);
    if (!opened) return opened.status();
    // The schedule stays empty until the read succeeds; if the read fails, the session goes out of
    // scope with open.
    OpenSchedule open{std::move(opened).value(), {}};
    auto read = read_schedule(*open.session);
    if (!read) return read.status();
    open.schedule = std::move(read).value();
    return platform::Result<OpenSchedule>::success(std::move(open));
}

platform::Status write_slot(OpenSchedule& open, std::size_t n, const dbio::SlotFields& fields) {
    // The held bytes change before the store, so if the store fails they no longer match the file.
    dbio::put_slot(open.schedule.bytes, n, fields);
    return write_schedule(*open.session, open.schedule.bytes, open.schedule.tag);
}

platform::Result<ScheduleTracking> read_tracking(OpenSchedule& open,
                                                 const platform::CalendarDate& day) {
    const auto history = read_history(*open.session);
    if (!history) return history.status();
    return platform::Result<ScheduleTracking>::success(
        schedule_tracking(open.schedule.bytes, history.value(), day));
}

void end_tracking_after_change(const CommandContext& context, std::string_view command,
                               OpenSchedule& open, const std::vector<std::size_t>& slots) {
    // An empty list leaves the history untouched.
    if (slots.empty()) return;
    const platform::Status ended = end_tracking(*open.session, slots);
    if (!ended) {
        report_warning(context, command,
                       "the schedule was changed, but the end of its tracking could not be "
                       "recorded: " +
                           ended.message());
    }
}

}  // namespace kv::tools
