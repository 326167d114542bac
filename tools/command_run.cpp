// kvdb run [SCRIPT]: requests to KVIORTN, one per line, in one process, so the routine's state
// carries from line to line; each request's outcome is printed before the next one runs.
#include <fstream>
#include <iostream>
#include <string>

#include "dbio/kviortn.h"
#include "tools/commands.h"
#include "tools/request_script.h"

namespace kv::tools {

int run_run(const RunOptions& options) {
    const auto call = [](IO_REQUEST* request) { return KVIORTN(request); };
    if (options.script.empty()) return run_request_script(std::cin, std::cout, std::cerr, call);
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
        std::cerr << "kvdb run: cannot read the script " << options.script
                  << "; check the name and its permissions.\n";
        return EXIT_FAILED;
    }
    return run_request_script(in, std::cout, std::cerr, call);
}

}  // namespace kv::tools
