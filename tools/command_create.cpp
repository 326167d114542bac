// kvdb create [FILE]: a new, empty maintenance database. A name that the database routine
// cannot take (too long, a trailing space, a directory) is refused with the message every other
// command gives for it, so no file is made that the other commands then refuse. The new database
// holds one record, its random identity (database_identity.h), and no schedule; it is made as
// load makes a file (storage/new_database.h): under a temporary name, sealed, then given its
// name without replacing anything, so it appears whole or not at all.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "formats/byte_escape.h"
#include "storage/new_database.h"
#include "tools/command_server.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_identity.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "create";

// Fills the new file (its temporary name) with its identity through the routine.
platform::Status store_new_identity(const std::string& temporary_name, const std::string& shown,
                                    const std::string& identity) {
    DatabaseSession session(DatabaseLocation{shown, temporary_name});
    if (auto problem = session.open()) return platform::Status::failed(*problem);
    return store_identity(session, identity);
}

// Makes the database name in the current directory holding its identity; ALREADY_EXISTS when a
// file has the name, FAILED ("cannot create NAME: ...") when it cannot be made.
platform::Result<platform::Notes> create_database(const DatabaseLocation& location,
                                                  const std::string& identity) {
    const std::string& name = location.name;
    auto cannot_create = [&name](const platform::Status& problem) {
        return platform::Status::failed("cannot create " + name + ": " + problem.message(),
                                        problem.system_error());
    };
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) == 0) {
        return platform::Status::already_exists(name + " already exists");
    }
    if (errno != ENOENT) {
        return cannot_create(platform::Status::failed(std::strerror(errno), errno));
    }
    storage::NewDatabase database(name);
    if (platform::Status built = database.build(); !built) return cannot_create(built);
    if (platform::Status stored = store_new_identity(database.name(), location.shown, identity);
        !stored) {
        return cannot_create(stored);
    }
    if (platform::Status sealed = database.seal(1); !sealed) return cannot_create(sealed);
    platform::Result<platform::Notes> placed = database.place_new();
    if (placed || placed.status().code() == platform::Status::Code::ALREADY_EXISTS) return placed;
    return cannot_create(placed.status());
}

}  // namespace

int run_create(const CommandContext& context, const CreateOptions& options) {
    if (!options.server.empty()) return create_on_server(context, options);
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(context, COMMAND, location.error(), EXIT_FAILED);
    if (auto dangling = dangling_link_message(location.value())) {
        return report_failure(context, COMMAND, *dangling, EXIT_FAILED);
    }
    const auto identity = random_identity();
    if (!identity) {
        return report_failure(context, COMMAND,
                              "cannot give " + location.value().shown +
                                  " an identity: " + identity.error() + "; nothing was made",
                              EXIT_FAILED);
    }
    const auto created = create_database(location.value(), identity.value());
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
