// kvdb: makes, edits, previews, backs up and checks the maintenance database KV.DAT.
#include <unistd.h>

#include <iostream>

#include "platform/console.h"
#include "platform/system_date.h"
#include "tools/command_context.h"
#include "tools/command_line.h"

int main(int argc, char** argv) {
    kv::platform::ignore_broken_pipe();
    // What every command runs with: the system clock, standard output and standard error.
    const kv::platform::SystemClock clock;
    const kv::tools::CommandContext context{
        clock, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
    return kv::tools::run_command_line(context, argc, argv);
}
