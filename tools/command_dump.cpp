// kvdb dump [FILE]: every record of the database, in key order, as a dump (dump_format.h) on
// standard output, read through the database routine (IOOF, then IOGN to the end), in two passes
// so that a file of any size is dumped in the same little memory: the first reads every record
// and counts it, keeping nothing, so that a record the routine cannot hand back as it is stops
// the dump with a message before anything is written; the second writes each record as it is
// read, a block at a time. (Should another program change the file between the two passes so
// that the second meets such a record, the message says that what was written is incomplete.)
#include <optional>
#include <string>

#include "formats/byte_escape.h"
#include "formats/dump_format.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/reading_without_locks.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "dump";
// How much of the dump is gathered before it is written out.
constexpr std::size_t WRITE_BLOCK = 1 << 16;

std::string after_record(std::size_t done, const std::string& last_key) {
    if (done == 0) return "the first record";
    return "the record after key=" + formats::quote_bytes(last_key);
}

// Why the routine stopped before the end of the file, or nothing at the end of the file.
std::optional<std::string> stopped_early(const DatabaseSession& session,
                                         const RequestOutcome& outcome, std::size_t done,
                                         const std::string& last_key) {
    const std::string& file = session.location().shown;
    if (outcome.not_found() && is_reserved_key(session.key())) {
        return file +
               " holds a record under the reserved key of fifty 0xFF bytes, which the "
               "database routine reports as not found; nothing was dumped. See it with: kvdb "
               "check " +
               file;
    }
    if (outcome.not_found()) return std::nullopt;
    return file + ": the database routine cannot read " + after_record(done, last_key) + " (" +
           describe_failure(outcome) +
           "); nothing was dumped. See what is wrong with: kvdb check " + file;
}

// The first pass: every record read through the routine and counted, nothing kept, so that a
// record it cannot hand back stops the dump before anything is written.
platform::Result<std::size_t> count_records(DatabaseSession& session, Progress& progress) {
    std::size_t count = 0;
    std::string last_key;
    for (;;) {
        const RequestOutcome outcome = session.read_next();
        if (!outcome.succeeded()) {
            if (auto problem = stopped_early(session, outcome, count, last_key)) {
                return platform::Status::failed(*problem);
            }
            return platform::Result<std::size_t>::success(count);
        }
        last_key = session.key();
        progress.show(++count);
    }
}

// The second pass: the header and each record written as it is read, a block at a time.
int write_records(const CommandContext& context, DatabaseSession& session, std::size_t expected) {
    Progress progress(context, COMMAND, expected);
    std::string block(formats::DUMP_HEADER);
    block += '\n';
    std::size_t done = 0;
    std::string last_key;
    for (;;) {
        const RequestOutcome outcome = session.read_next();
        if (!outcome.succeeded()) {
            if (auto problem = stopped_early(session, outcome, done, last_key)) {
                // Another program changed the file between the two passes.
                return report_failure(context, COMMAND,
                                      *problem + " (what was written before is incomplete)",
                                      EXIT_FAILED);
            }
            break;
        }
        last_key = session.key();
        formats::append_dump_record(block, {last_key, session.tag(), session.data()});
        progress.show(++done);
        if (block.size() >= WRITE_BLOCK) {
            if (const int written = write_standard_output(context, COMMAND, block)) return written;
            block.clear();
        }
    }
    return write_standard_output(context, COMMAND, block);
}

}  // namespace

int run_dump(const CommandContext& context, const DumpOptions& options) {
    const ReadingWithoutLocks looking_only;
    const std::string& file = options.file;
    const auto session = open_database(context, COMMAND, file, options.wait_seconds);
    if (!session) return EXIT_FAILED;
    platform::Result<std::size_t> counted = [&] {
        Progress progress(context, COMMAND);
        return count_records(*session, progress);
    }();
    if (!counted) return report_failure(context, COMMAND, counted.error(), EXIT_FAILED);
    // From the first record again: a new opening of the file starts before it.
    session->close();
    if (auto problem = session->open())
        return report_failure(context, COMMAND, *problem, EXIT_FAILED);
    return write_records(context, *session, counted.value());
}

}  // namespace kv::tools
