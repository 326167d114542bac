// The kvdb commands. Each add_*_command registers one command (with its options and --help)
// on the application; the command's callback sets the exit status through the given result:
// 0 success, 1 failure (message already on standard error), 2 usage error.
#pragma once

#include <CLI/CLI.hpp>

namespace kv::tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

void add_create_command(CLI::App& app, int& exit_status);
void add_run_command(CLI::App& app, int& exit_status);

}  // namespace kv::tools
