// kvdb create [FILE]: a new, empty maintenance database.
#include <iostream>
#include <string>

#include "runtime/indexed_file.h"
#include "tools/commands.h"

namespace kv::tools {

void add_create_command(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand("create", "Create an empty maintenance database");
    auto file = std::make_shared<std::string>("KV.DAT");
    command->add_option("FILE", *file, "Database file to create (default KV.DAT)");
    command->callback([file, &exit_status] {
        const runtime::CreateOutcome outcome = runtime::create_indexed_file(*file);
        switch (outcome.result) {
            case runtime::CreateOutcome::Result::CREATED:
                std::cout << "Created an empty maintenance database: " << *file << "\n";
                exit_status = EXIT_OK;
                break;
            case runtime::CreateOutcome::Result::ALREADY_EXISTS:
                std::cerr << "kvdb create: " << *file
                          << " already exists; nothing was changed. Choose another name or "
                             "remove the file first.\n";
                exit_status = EXIT_FAILED;
                break;
            case runtime::CreateOutcome::Result::FAILED:
                std::cerr << "kvdb create: " << outcome.message << "\n";
                exit_status = EXIT_FAILED;
                break;
        }
    });
}

}  // namespace kv::tools
