// kvdb load DUMP [NEW-FILE]: a new database holding exactly the records of a dump. The whole dump
// is read first; then the database is built under a temporary name beside NEW-FILE, every
// record added through the database routine, the file sealed (records counted back, integrity
// checked, log folded in, flushed), and only then given its name, never replacing a file. On
// any failure the temporary file, and whatever was made beside it, is removed and the exit
// status is 1; a process killed midway leaves a temporary ".kvdb-new-..." file that the next
// load, restore or create in that directory removes. An existing file is never touched: to put
// a dump in place of a database, use kvdb restore.
// The new file is a new database: it gets a random identity of its own (database_identity.h),
// and a dump's identity record is left out, so that the calendar events of the two never share
// UIDs.
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/dump_format.h"
#include "storage/new_database.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_identity.h"
#include "tools/database_location.h"
#include "tools/dump_database.h"
#include "tools/dump_input.h"
#include "tools/progress.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "load";

int refuse_existing_file(const CommandContext& context, const std::string& shown) {
    return report_failure(context, COMMAND,
                          shown +
                              " already exists; load writes a new file and changes no "
                              "existing one: name a new file, or put the dump in its place "
                              "with: kvdb restore DUMP " +
                              shown,
                          EXIT_FAILED);
}

}  // namespace

int run_load(const CommandContext& context, const LoadOptions& options) {
    // The dump is opened before the new file's directory becomes the current one; it is read
    // as the new file is built.
    DumpInput dump;
    if (const platform::Status opened = dump.open(options.dump); !opened) {
        return report_failure(context, COMMAND, opened.message(), EXIT_FAILED);
    }
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(context, COMMAND, location.error(), EXIT_FAILED);
    if (auto dangling = dangling_link_message(location.value())) {
        return report_failure(context, COMMAND, *dangling, EXIT_FAILED);
    }

    const std::string& final_name = location.value().name;
    const std::string& shown = location.value().shown;
    if (::access(final_name.c_str(), F_OK) == 0) return refuse_existing_file(context, shown);
    const auto identity = random_identity();
    if (!identity) {
        return report_failure(
            context, COMMAND,
            "cannot give " + shown + " an identity: " + identity.error() + "; nothing was made",
            EXIT_FAILED);
    }
    storage::NewDatabase database(final_name);
    Progress progress(context, COMMAND);
    const auto built =
        build_from_dump(database, dump, shown, progress, [&identity] { return identity.value(); });
    if (built.status().code() == platform::Status::Code::REFUSED) {
        return report_failure(
            context, COMMAND,
            input_name(options.dump) + ":" + built.error() + " (nothing was loaded)", EXIT_FAILED);
    }
    if (!built) {
        return report_failure(context, COMMAND, built.error() + "; " + shown + " was not made",
                              EXIT_FAILED);
    }
    const auto placed = database.place_new();
    if (placed.status().code() == platform::Status::Code::ALREADY_EXISTS) {
        return refuse_existing_file(context, shown);
    }
    if (!placed) {
        return report_failure(context, COMMAND,
                              formats::escape_for_message(placed.error()) + "; nothing was made",
                              EXIT_FAILED);
    }
    report_notes(context, COMMAND, placed.value());
    const std::size_t count = built.value().records;
    return write_standard_output(context, COMMAND,
                                 "Loaded " + std::to_string(count) +
                                     (count == 1 ? " record" : " records") + " from " +
                                     input_name(options.dump) + " into " + shown +
                                     (built.value().dump_identity_left_out
                                          ? " (with an identity of its own, not the dump's)\n"
                                          : "\n"));
}

}  // namespace kv::tools
