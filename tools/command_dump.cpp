// kvdb dump [FILE]: every record of the database, in key order, as a dump (dump_format.h) on
// standard output, read through the database routine (IOOF, then IOGN to the end). A record the
// routine cannot hand back as it is stops the dump with a message; nothing is written then.
#include <memory>
#include <string>
#include <vector>

#include "tools/byte_escape.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/dump_format.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "dump";

std::string after_record(const std::vector<DumpRecord>& records) {
    if (records.empty()) return "the first record";
    return "the record after key=" + quote_bytes(records.back().key);
}

// Reads every record; nothing on success, else the message.
std::optional<std::string> read_all(DatabaseSession& session, std::vector<DumpRecord>& records) {
    const std::string& file = session.location().shown;
    for (;;) {
        const RequestOutcome outcome = session.read_next();
        if (outcome.succeeded()) {
            records.push_back({session.key(), session.tag(), session.data()});
            continue;
        }
        if (outcome.not_found() && is_reserved_key(session.key())) {
            return file +
                   " holds a record under the reserved key of fifty 0xFF bytes, which the "
                   "database routine reports as not found; nothing was dumped. See it "
                   "with: kvdb check " +
                   file;
        }
        if (outcome.not_found()) return std::nullopt;
        return file + ": the database routine cannot read " + after_record(records) + " (" +
               describe_failure(outcome) +
               "); nothing was dumped. See what is wrong with: "
               "kvdb check " +
               file;
    }
}

int dump(const std::string& file) {
    const auto session = open_database(COMMAND, file);
    if (!session) return EXIT_FAILED;
    std::vector<DumpRecord> records;
    if (const auto problem = read_all(*session, records)) {
        return report_failure(COMMAND, *problem, EXIT_FAILED);
    }
    return write_standard_output(COMMAND, format_dump(records));
}

}  // namespace

void add_dump_command(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "dump",
        "Write every record of the database, exact to the byte, as text to standard "
        "output");
    auto file = std::make_shared<std::string>(DEFAULT_DATABASE_FILE);
    command->add_option("FILE", *file, "Database file (default KV.DAT)");
    command->footer(
        "Each line after the header '# kvdb dump 1' is one record: key=\"...\" "
        "tag=N data=\"...\". Load it into a new file with: kvdb load DUMP NEW-FILE");
    command->callback([file, &exit_status] { exit_status = dump(*file); });
}

}  // namespace kv::tools
