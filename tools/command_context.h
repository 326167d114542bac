// What a kvdb command takes from the world beyond its database and the files it is given: the
// clock that says which day it is (and the moment an iCalendar export is stamped with), standard
// output and standard error. kvdb's main makes the real one: the system clock, std::cout and
// std::cerr, and whether descriptor 1 is a terminal. A test makes one with a fixed clock and
// streams that keep what is written, and runs a command in-process, no process needed.
//
// The context only refers to its parts; they must outlive every command run with it.
#pragma once

#include <ostream>

#include "platform/system_date.h"

namespace kv::tools {

struct CommandContext {
    const platform::Clock& clock;
    std::ostream& output;  // standard output: what the command was asked for
    std::ostream& errors;  // standard error: "kvdb COMMAND: message" lines
    // Whether standard output is a terminal. No command's output depends on it: kvdb remind
    // writes the same UTF-8 rows to a terminal and into a pipe.
    bool output_is_terminal = false;
    // Whether standard error is a terminal (long runs show their progress there).
    bool errors_are_terminal = false;
};

}  // namespace kv::tools
