// kvdb schedule clear SLOT [FILE]: empties one slot of the schedule record. The slot's tracking
// (slot_tracking.h) ends; its completions stay in the history.
#include <string>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"

namespace kv::tools {
namespace {

// Parses the slot number, opens the schedule, and returns early when the slot already reads as
// empty; otherwise stores EMPTY_SLOT, ends that one slot's tracking and confirms.
constexpr std::string_view COMMAND = "schedule clear";

}  // namespace

int run_schedule_clear(const CommandContext& context, const ScheduleClearOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    // A bad slot number is a usage error, reported before the database is opened.
    if (!slot) return report_failure(context, COMMAND, slot.error(), EXIT_USAGE);
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const std::string slot_name =
        "Slot " + std::to_string(slot.value()) + " of " + schedule.session->location().shown;
    // An already empty slot is neither rewritten nor untracked, and the command still succeeds.
    if (dbio::is_empty_slot(dbio::schedule_slot(schedule.schedule.bytes, slot.value()))) {
        return write_standard_output(context, COMMAND,
                                     slot_name + " is already empty; nothing was changed\n");
    }
    const platform::Status written = write_slot(schedule, slot.value(), dbio::EMPTY_SLOT);
    if (!written) return report_failure(context, COMMAND, written.message(), EXIT_FAILED);
    // This runs only after the write succeeded; a failed write returns above and leaves the slot
    // tracked.
    end_tracking_after_change(context, COMMAND, schedule, {slot.value()});
    return write_standard_output(context, COMMAND, slot_name + " is now empty\n");
}

}  // namespace kv::tools
