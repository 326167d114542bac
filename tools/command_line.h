// kvdb's command line: the one place that knows the commands' names, options and help texts.
// It reads the arguments with CLI11, fills the option struct of the chosen command
// (commands.h) and calls the command. Only command_line.cpp includes CLI11, so the commands
// compile without it; a program that wants the command line itself (to print help pages or
// shell completions) includes <CLI/CLI.hpp> and calls define_command_line.
#pragma once

namespace CLI {
class App;
}

namespace kv::tools {

// The version of kvdb, as the build states it (x.y.z).
const char* kvdb_version();

// Adds every kvdb command, its options, help texts and --version to app. When app parses the
// arguments, the chosen command runs and its exit status is stored in exit_status; exit_status
// must outlive app.
void define_command_line(CLI::App& app, int& exit_status);

// Reads the arguments and runs the chosen command. Returns its exit status; 0 after --help or
// --version; EXIT_USAGE (2) when the command line is wrong, after a message on standard error.
int run_command_line(int argc, char** argv);

}  // namespace kv::tools
