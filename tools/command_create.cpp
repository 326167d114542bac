// kvdb create [FILE]: a new, empty maintenance database. A name that the database routine
// cannot take (too long, a trailing space, a directory) is refused with the message every other
// command gives for it, so no file is made that the other commands then refuse.
#include <ostream>
#include <string>

#include "formats/byte_escape.h"
#include "storage/indexed_file.h"
#include "tools/command_server.h"
#include "tools/command_support.h"
#include "tools/commands.h"

namespace kv::tools {

int run_create(const CommandContext& context, const CreateOptions& options) {
    constexpr std::string_view COMMAND = "create";
    if (!options.server.empty()) return create_on_server(context, options);
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(context, COMMAND, location.error(), EXIT_FAILED);
    if (auto dangling = dangling_link_message(location.value())) {
        return report_failure(context, COMMAND, *dangling, EXIT_FAILED);
    }
    const auto created = storage::create_indexed_file(location.value().name);
    if (created) {
        report_notes(context, COMMAND, created.value());
        context.output << "Created an empty maintenance database: " << location.value().shown
                       << "\n";
        return EXIT_OK;
    }
    if (created.status().code() == platform::Status::Code::ALREADY_EXISTS) {
        return report_failure(context, COMMAND,
                              location.value().shown +
                                  " already exists; nothing was changed. Choose another name or "
                                  "remove the file first.",
                              EXIT_FAILED);
    }
    // The handler's message names the file as it was given.
    return report_failure(context, COMMAND, formats::escape_for_message(created.error()),
                          EXIT_FAILED);
}

}  // namespace kv::tools
