// kvdb's command line: the one place that knows the commands' names, options and help texts.
// It reads the arguments with CLI11, fills the option struct of the chosen command
// (commands.h) and calls the command with the context it was given (command_context.h), where
// its own messages (help, version, a wrong command line: usage_errors.h) go too. Only
// command_line.cpp and usage_errors.cpp include CLI11, so the commands compile without it; a
// program that wants the command line itself (to print help pages or shell completions)
// includes <CLI/CLI.hpp> and calls define_command_line.
#pragma once

#include "tools/command_context.h"

namespace CLI {
class App;
}

namespace kv::tools {

// The version of kvdb, as the build states it (x.y.z).
const char* kvdb_version();

// Adds every kvdb command, its options, help texts and --version to app. When app parses the
// arguments, the chosen command runs in context and its exit status is stored in exit_status;
// context and exit_status must outlive app.
void define_command_line(CLI::App& app, const CommandContext& context, int& exit_status);

// Reads the arguments and runs the chosen command in context. Returns its exit status; 0 after
// --help or --version (written to the context's standard output); EXIT_USAGE (2) when the
// command line is wrong, after one line on the context's standard error saying what is wrong
// and which help to read (usage_errors.h). Every argument of every command refuses an empty
// word, and a number option a value outside its range.
int run_command_line(const CommandContext& context, int argc, char** argv);

}  // namespace kv::tools
