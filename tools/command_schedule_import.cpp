// kvdb schedule import [--allow-empty] SCHEDULE-FILE [FILE]: replaces the schedule record by
// the schedule that a schedule text ("-": standard input) describes. A text that cannot be read
// changes nothing; nor does one that sets no slot (an empty file, only comments) unless
// --allow-empty says that emptying the schedule is meant. The confirmation counts the slots the
// text filled and the slots that held a task before and are empty now. The tracking of every
// slot the import changed ends (slot_tracking.h); a slot it left as it was stays tracked.
#include <string>
#include <vector>

#include "formats/schedule_text.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_access.h"
#include "tools/schedule_table.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule import";

// What replacing the schedule before by the one after does to its slots.
struct SlotChanges {
    std::vector<std::size_t> changed;  // every slot whose 40 bytes differ
    std::size_t filled = 0;            // slots in use after
    std::size_t emptied = 0;           // slots in use before and empty after
};

SlotChanges slot_changes(const dbio::ScheduleBytes& before, const dbio::ScheduleBytes& after) {
    SlotChanges changes;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const dbio::ScheduleSlot old_slot = dbio::schedule_slot(before, number);
        const dbio::ScheduleSlot new_slot = dbio::schedule_slot(after, number);
        if (!std::equal(old_slot.begin(), old_slot.end(), new_slot.begin())) {
            changes.changed.push_back(number);
        }
        if (!dbio::is_empty_slot(new_slot)) ++changes.filled;
        if (!dbio::is_empty_slot(old_slot) && dbio::is_empty_slot(new_slot)) ++changes.emptied;
    }
    return changes;
}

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
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    OpenSchedule& schedule = open.value();
    const SlotChanges changes = slot_changes(schedule.schedule.bytes, record.value());
    const platform::Status written =
        write_schedule(*schedule.session, record.value(), schedule.schedule.tag);
    if (!written) return report_failure(context, COMMAND, written.message(), EXIT_FAILED);
    end_tracking_after_change(context, COMMAND, schedule, changes.changed);
    return write_standard_output(context, COMMAND,
                                 "Stored the schedule of " + source + " in " +
                                     schedule.session->location().shown + ": " +
                                     std::to_string(changes.filled) + " of 25 slots filled, " +
                                     std::to_string(changes.emptied) + " emptied\n");
}

}  // namespace kv::tools
