// kvdb create [FILE]: a new, empty maintenance database.
#include <iostream>
#include <string>

#include "runtime/indexed_file.h"
#include "tools/commands.h"

namespace kv::tools {

int run_create(const CreateOptions& options) {
    const runtime::CreateOutcome outcome = runtime::create_indexed_file(options.file);
    switch (outcome.result) {
        case runtime::CreateOutcome::Result::CREATED:
            std::cout << "Created an empty maintenance database: " << options.file << "\n";
            return EXIT_OK;
        case runtime::CreateOutcome::Result::ALREADY_EXISTS:
            std::cerr << "kvdb create: " << options.file
                      << " already exists; nothing was changed. Choose another name or "
                         "remove the file first.\n";
            return EXIT_FAILED;
        case runtime::CreateOutcome::Result::FAILED:
            break;
    }
    std::cerr << "kvdb create: " << outcome.message << "\n";
    return EXIT_FAILED;
}

}  // namespace kv::tools
