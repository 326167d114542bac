// kvdb load DUMP [NEW-FILE]: a new database holding exactly the records of a dump. The whole dump
// is read first; then a database is built under a temporary name beside NEW-FILE, every record
// added through the database routine (IOAR), and only the finished file is given its name. On
// any failure the temporary file, and whatever the database made beside it, is removed; a
// process killed midway leaves at most a temporary ".kvdb-load-..." file, never a partial
// NEW-FILE. An existing file is never touched.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/dump_format.h"
#include "runtime/file_placement.h"
#include "runtime/indexed_file.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_location.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "load";

// Removes the new file and the side files SQLite and the record locks make beside it.
void remove_new_database(const std::string& name) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) {
        ::unlink((name + suffix).c_str());
    }
}

// Adds every record; nothing on success, else the message.
std::optional<std::string> add_records(const DatabaseLocation& location,
                                       const std::vector<formats::DumpRecord>& records) {
    DatabaseSession session(location);
    if (auto problem = session.open()) return problem;
    for (const formats::DumpRecord& record : records) {
        const RequestOutcome outcome = session.write(record.key, record.tag, record.data);
        if (!outcome.succeeded()) {
            return "cannot add the record key=" + formats::quote_bytes(record.key) + " to " +
                   location.shown + " (" + describe_failure(outcome) + ")";
        }
    }
    session.close();
    return std::nullopt;
}

int refuse_existing_file(const std::string& file) {
    return report_failure(COMMAND,
                          file +
                              " already exists; load writes a new file and changes no "
                              "existing one: name a new file",
                          EXIT_FAILED);
}

}  // namespace

int run_load(const LoadOptions& options) {
    // The dump is read before the new file's directory becomes the current one.
    const auto text = read_input(options.dump);
    if (!text) return report_failure(COMMAND, text.error(), EXIT_FAILED);
    const auto records = formats::parse_dump(text.value());
    if (!records) {
        return report_failure(
            COMMAND, input_name(options.dump) + ":" + records.error() + " (nothing was loaded)",
            EXIT_FAILED);
    }
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(COMMAND, location.error(), EXIT_FAILED);
    if (auto dangling = dangling_link_message(location.value())) {
        return report_failure(COMMAND, *dangling, EXIT_FAILED);
    }

    const std::string& final_name = location.value().name;
    if (::access(final_name.c_str(), F_OK) == 0) return refuse_existing_file(options.file);
    DatabaseLocation building = location.value();
    building.name = ".kvdb-load-" + std::to_string(::getpid());
    remove_new_database(building.name);  // a leftover of an earlier load killed midway

    const runtime::CreateOutcome created = runtime::create_indexed_file(building.name);
    if (created.result != runtime::CreateOutcome::Result::CREATED) {
        return report_failure(COMMAND, created.message, EXIT_FAILED);
    }
    if (const auto problem = add_records(building, records.value())) {
        remove_new_database(building.name);
        return report_failure(COMMAND, *problem + "; " + options.file + " was not made",
                              EXIT_FAILED);
    }
    const int placed = runtime::place_without_replacing(building.name, final_name);
    remove_new_database(building.name);
    if (placed == EEXIST) return refuse_existing_file(options.file);
    if (placed != 0) {
        return report_failure(COMMAND,
                              "cannot give the loaded database the name " + options.file + ": " +
                                  std::strerror(placed) + "; nothing was made",
                              EXIT_FAILED);
    }
    const std::size_t count = records.value().size();
    return write_standard_output(
        COMMAND, "Loaded " + std::to_string(count) + (count == 1 ? " record" : " records") +
                     " from " + input_name(options.dump) + " into " + options.file + "\n");
}

}  // namespace kv::tools
