// kvdb schedule clear SLOT [FILE]: empties one slot of the schedule record.
#include <algorithm>
#include <string>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule clear";

}  // namespace

int run_schedule_clear(const ScheduleClearOptions& options) {
    const auto slot = parse_slot_number(options.slot);
    if (!slot) return report_failure(COMMAND, slot.error(), EXIT_USAGE);
    const auto session = open_database(COMMAND, options.file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    ScheduleRead read = read_schedule(*session);
    if (read.result == ScheduleRead::Result::FAILED) {
        return report_failure(COMMAND, read.problem, EXIT_FAILED);
    }
    const std::string slot_name =
        "Slot " + std::to_string(slot.value()) + " of " + session->location().shown;
    if (read.result == ScheduleRead::Result::ABSENT ||
        formats::is_empty_slot(schedule_slot(read.schedule.bytes, slot.value()))) {
        return write_standard_output(COMMAND,
                                     slot_name + " is already empty; nothing was changed\n");
    }
    const formats::ScheduleBytes empty = formats::empty_schedule_record();
    const formats::ScheduleSlot empty_slot = schedule_slot(empty, slot.value());
    std::copy(empty_slot.begin(), empty_slot.end(),
              read.schedule.bytes.begin() + (slot.value() - 1) * empty_slot.size());
    if (const auto problem = write_schedule(*session, read.schedule.bytes, read.schedule.tag)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    return write_standard_output(COMMAND, slot_name + " is now empty\n");
}

}  // namespace kv::tools
