// kvdb run [SCRIPT]: requests to KVIORTN, one per line, in one process, so the routine's state
// carries from line to line; each request's outcome is printed before the next one runs.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "dbio/kviortn.h"
#include "tools/commands.h"
#include "tools/request_script.h"

namespace kv::tools {

void add_run_command(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "run", "Run requests through the database routine (one per line; standard input "
               "when SCRIPT is absent)");
    auto script = std::make_shared<std::string>();
    command->add_option("SCRIPT", *script, "File of requests");
    command->footer(
        "Each line: a four-character operation code, then NAME=VALUE assignments separated by "
        "single spaces:\n  file=\"...\" key=\"...\" status=\"...\" len=N start=N tag=N "
        "data=\"...\"\nStrings are double-quoted; \\\\ is a backslash, \\\" a quote, \\xHH a "
        "byte. Blank lines and lines starting with # are skipped.");
    command->callback([script, &exit_status] {
        const auto call = [](IO_REQUEST* request) { return KVIORTN(request); };
        if (script->empty()) {
            exit_status = run_request_script(std::cin, std::cout, std::cerr, call);
            return;
        }
        std::ifstream in(*script, std::ios::binary);
        if (!in) {
            std::cerr << "kvdb run: cannot read the script " << *script
                      << "; check the name and its permissions.\n";
            exit_status = EXIT_FAILED;
            return;
        }
        exit_status = run_request_script(in, std::cout, std::cerr, call);
    });
}

}  // namespace kv::tools
