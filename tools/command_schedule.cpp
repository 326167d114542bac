// kvdb schedule: the group of commands that show and edit the schedule record.
#include "tools/commands.h"

namespace kv::tools {

void add_schedule_command(CLI::App& app, int& exit_status) {
    auto* schedule = app.add_subcommand(
        "schedule", "Show and edit the maintenance schedule (the record named SETUP)");
    schedule->require_subcommand(1);
    add_schedule_show_command(*schedule, exit_status);
    add_schedule_set_command(*schedule, exit_status);
    add_schedule_clear_command(*schedule, exit_status);
    add_schedule_export_command(*schedule, exit_status);
    add_schedule_import_command(*schedule, exit_status);
}

}  // namespace kv::tools
