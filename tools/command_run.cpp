// kvdb run [SCRIPT]: requests to KVIORTN, one per line, in one process, so the routine's state
// carries from line to line; each request's outcome is printed before the next one runs. The
// script is standard input when absent or "-". An input that cannot be read (a directory, an
// input/output error) is an error, never an empty script.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "dbio/kviortn.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/request_script.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "run";

bool is_directory(const struct stat& status) { return S_ISDIR(status.st_mode); }

int run_standard_input(const CommandContext& context) {
    struct stat status {};
    if (::fstat(0, &status) == 0 && is_directory(status)) {
        return report_failure(context, COMMAND,
                              "standard input is a directory; give a file of requests",
                              EXIT_FAILED);
    }
    const auto call = [](IO_REQUEST* request) { return KVIORTN(request); };
    const int result = run_request_script(std::cin, context.output, context.errors, call);
    if (std::ferror(stdin)) {
        return report_failure(context, COMMAND,
                              std::string("cannot read standard input: ") + std::strerror(errno),
                              EXIT_FAILED);
    }
    return result;
}

}  // namespace

int run_run(const CommandContext& context, const RunOptions& options) {
    if (options.script.empty() || options.script == STANDARD_INPUT_NAME) {
        return run_standard_input(context);
    }
    struct stat status {};
    if (::stat(options.script.c_str(), &status) == 0 && is_directory(status)) {
        return report_failure(
            context, COMMAND,
            input_name(options.script) + " is a directory; name a file of requests", EXIT_FAILED);
    }
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
        return report_failure(context, COMMAND,
                              "cannot read the script " + input_name(options.script) +
                                  "; check the name and its permissions.",
                              EXIT_FAILED);
    }
    const auto call = [](IO_REQUEST* request) { return KVIORTN(request); };
    const int result = run_request_script(in, context.output, context.errors, call);
    if (in.bad()) {
        return report_failure(
            context, COMMAND,
            "cannot read the script " + input_name(options.script) + " to its end", EXIT_FAILED);
    }
    return result;
}

}  // namespace kv::tools
