// What kvdb says when its command line is wrong. Every such message is one line,
// "kvdb CMD: what is wrong; see kvdb CMD --help" (usage_message), CMD being the command the
// arguments reached, in kvdb's own words whatever CLI11 found:
//   kvdb schedule set: unknown option '--txt' (did you mean '--text'?); see ...
//   kvdb remind: --wait takes seconds from 0 to 3600, not '1e3'; see ...
//   kvdb schedule set: SLOT, --text, --every and --due are required; see ...
//   kvdb schedule: a command is required: show, set, clear, done, export or import; see ...
//   kvdb remind: --utf8 and --json cannot be given together; choose one; see ...
// The words come from the commands and options as CLI11 holds them (names, value types,
// ranges, required, excludes), so a command or option added later gets the same messages.
// Words the user typed are shown in single quotes with any byte a terminal would act on
// escaped (formats::escape_for_message). Besides command_line.cpp, the only user of CLI11.
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace kv::tools {

// The words that lead to command: "kvdb schedule set"; "kvdb" for the application itself.
std::string command_path(const CLI::App& command);

// Reads the arguments before CLI11 does, following them down through the command groups: the
// message for the first word that names no command of its group, or no option of the command it
// is given to, with the closest known name. Values of options that take one are skipped as
// CLI11 skips them (a negative number such as -1 is a value, not an option); nothing after "--"
// is looked at. Nothing when every word is known. An unknown option is so reported before
// anything CLI11 would find (--txt typed where a required --text is missing).
std::optional<std::string> unknown_word_message(const CLI::App& app, int argc,
                                                const char* const* argv);

// The message for a parse failure of app, made from the kind of error and from what the failed
// parse left in app: the commands chosen, the options given and the values typed.
std::string parse_failure_message(const CLI::App& app, const CLI::ParseError& error);

}  // namespace kv::tools
