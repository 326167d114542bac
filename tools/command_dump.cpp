// kvdb dump [FILE]: every record of the database, in key order, as a dump (dump_format.h) on
// standard output, read through the database routine (IOOF, then IOGN to the end). A record the
// routine cannot hand back as it is stops the dump with a message; nothing is written then.
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/dump_format.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "dump";

std::string after_record(const std::vector<formats::DumpRecord>& records) {
    if (records.empty()) return "the first record";
    return "the record after key=" + formats::quote_bytes(records.back().key);
}

// Reads every record; nothing on success, else the message.
std::optional<std::string> read_all(DatabaseSession& session,
                                    std::vector<formats::DumpRecord>& records) {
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

}  // namespace

int run_dump(const CommandContext& context, const DumpOptions& options) {
    const ReadingWithoutLocks looking_only;
    const std::string& file = options.file;
    const auto session = open_database(context, COMMAND, file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    std::vector<formats::DumpRecord> records;
    if (const auto problem = read_all(*session, records)) {
        return report_failure(context, COMMAND, *problem, EXIT_FAILED);
    }
    return write_standard_output(context, COMMAND, formats::format_dump(records));
}

}  // namespace kv::tools
