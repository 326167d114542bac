// kvdb restore DUMP [FILE]: puts the records of a dump in place of a database, for when the file
// is damaged or holds what it should not. The new file is built and sealed beside FILE as
// `kvdb load` builds it; then, while no program has FILE open (the opener lock, taken
// exclusively; refused with a message when a program has it open), the old file's log is
// folded into the old file and the new file renamed over it, so that no log of the old file
// can ever be applied to the new one. A failure, or a kill at any moment, leaves FILE with the
// records it had. A missing FILE is simply made. A FILE that is a symbolic link is restored
// where the link points.
// The restored file keeps the identity of the file it replaces (database_identity.h), whatever
// identity record the dump holds, so that a calendar keeps the same events for it; when the old
// file has none (or is missing, or cannot be opened) the dump's identity record, if any, is
// restored as it is.
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/dump_format.h"
#include "storage/database_replacement.h"
#include "storage/new_database.h"
#include "storage/side_files.h"
#include "tools/command_server.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_identity.h"
#include "tools/database_location.h"
#include "tools/dump_database.h"
#include "tools/dump_input.h"
#include "tools/progress.h"
#include "tools/reading_without_locks.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "restore";

// The file to replace: where FILE leads when it is a symbolic link to an existing file.
std::string file_to_replace(const std::string& file) {
    return ::access(file.c_str(), F_OK) == 0 ? storage::resolved_path(file) : file;
}

// The identity the restored file keeps: the one stored in the file it replaces; nothing when that
// file is missing, cannot be opened (a damaged file is what a restore is for) or has none.
std::optional<std::string> identity_to_keep(const DatabaseLocation& location) {
    if (::access(location.name.c_str(), F_OK) != 0) return std::nullopt;
    const ReadingWithoutLocks looking_only;
    DatabaseSession session(location);
    if (session.open()) return std::nullopt;
    const auto stored = stored_identity(session);
    return stored ? stored.value() : std::nullopt;
}

}  // namespace

int run_restore(const CommandContext& context, const RestoreOptions& options) {
    // The dump is opened before the database's directory becomes the current one; it is read
    // as the new file is built.
    DumpInput dump;
    if (const platform::Status opened = dump.open(options.dump); !opened) {
        return report_failure(context, COMMAND, opened.message(), EXIT_FAILED);
    }
    const auto location = enter_database_directory(file_to_replace(options.file));
    if (!location) return report_failure(context, COMMAND, location.error(), EXIT_FAILED);

    const std::string shown = shown_file(options.file);
    // A link's records are on the server: replaced there, in one transaction.
    if (is_server_database(location.value().name)) {
        return restore_on_server(context, dump, location.value().name, shown,
                                 input_name(options.dump), identity_to_keep(location.value()));
    }
    storage::NewDatabase database(location.value().name);
    Progress progress(context, COMMAND);
    // The old file is looked at only for a dump found good: a refusal leaves it untouched.
    const auto built = build_from_dump(database, dump, shown, progress,
                                       [&location] { return identity_to_keep(location.value()); });
    if (built.status().code() == platform::Status::Code::REFUSED) {
        return report_failure(
            context, COMMAND,
            input_name(options.dump) + ":" + built.error() + " (nothing was restored)",
            EXIT_FAILED);
    }
    if (!built) {
        return report_failure(context, COMMAND, built.error() + "; " + shown + " was not changed",
                              EXIT_FAILED);
    }
    const auto replaced = storage::replace_database(database, location.value().name);
    if (!replaced) {
        // The handler's message names the files as they lie, links resolved.
        return report_failure(
            context, COMMAND,
            formats::escape_for_message(replaced.error()) + "; " + shown + " was not changed",
            EXIT_FAILED);
    }
    report_notes(context, COMMAND, replaced.value());
    const std::size_t count = built.value().records;
    return write_standard_output(
        context, COMMAND,
        "Restored " + std::to_string(count) + (count == 1 ? " record" : " records") + " from " +
            input_name(options.dump) + " into " + shown +
            (built.value().dump_identity_left_out
                 ? " (keeping the identity of " + shown + ", not the dump's)\n"
                 : "\n"));
}

}  // namespace kv::tools
