// The kvdb commands. Each add_*_command registers one command (with its options and --help)
// on the application, or on the `schedule` group for the schedule commands; the command's
// callback sets the exit status through the given result: 0 success, 1 failure (message
// already on standard error), 2 usage error. FILE, the database, is KV.DAT in the current
// directory unless given.
#pragma once

#include <CLI/CLI.hpp>

namespace kv::tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

void add_create_command(CLI::App& app, int& exit_status);
void add_run_command(CLI::App& app, int& exit_status);

// `kvdb schedule`, the group of the commands below it.
void add_schedule_command(CLI::App& app, int& exit_status);
void add_schedule_show_command(CLI::App& schedule, int& exit_status);
void add_schedule_set_command(CLI::App& schedule, int& exit_status);
void add_schedule_clear_command(CLI::App& schedule, int& exit_status);
void add_schedule_export_command(CLI::App& schedule, int& exit_status);
void add_schedule_import_command(CLI::App& schedule, int& exit_status);

void add_remind_command(CLI::App& app, int& exit_status);
void add_dump_command(CLI::App& app, int& exit_status);
void add_load_command(CLI::App& app, int& exit_status);
void add_restore_command(CLI::App& app, int& exit_status);
void add_check_command(CLI::App& app, int& exit_status);

}  // namespace kv::tools
