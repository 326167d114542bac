// kvdb check [--json] [FILE]: whether the database is in good order. Opening it through the
// database routine verifies that it is a maintenance database with the right file definition; then
// SQLite's own integrity check runs, every record is read through the routine and counted, and
// every stored row is looked at for what the routine would reject. Exit status 1 when anything
// is wrong, each problem named on standard error (or, with --json, in the report). The check
// only looks: its reads take no record locks, so a record that another program holds locked is
// read and checked like any other, and the check never holds up that program.
#include <memory>
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/json_report.h"
#include "storage/database_inspection.h"
#include "storage/indexed_file_dispatch.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/reading_without_locks.h"
#include "tools/record_check.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "check";

struct Findings {
    std::vector<std::string> problems;
    std::vector<std::string> report;  // what was checked, for standard output
};

// Reads every record through the routine, as every program would; counts them.
void read_through_routine(DatabaseSession& session, Findings& findings) {
    std::size_t count = 0;
    RequestOutcome outcome;
    while ((outcome = session.read_next()).succeeded()) ++count;
    findings.report.push_back("records read through the database routine: " +
                              std::to_string(count));
    const bool reserved_key = outcome.not_found() && is_reserved_key(session.key());
    if (outcome.not_found() && !reserved_key) return;
    findings.problems.push_back(
        "the database routine stops reading after " + std::to_string(count) +
        (count == 1 ? " record (" : " records (") +
        (reserved_key ? "a record under the reserved key" : describe_failure(outcome)) + ")");
}

void run_integrity_check(const std::string& name, Findings& findings) {
    const auto problems = storage::integrity_problems(name);
    if (!problems) {
        findings.problems.push_back("SQLite's integrity check cannot run: " + problems.error());
        return;
    }
    for (const std::string& problem : problems.value()) {
        findings.problems.push_back("SQLite's integrity check: " + problem);
    }
    if (problems.value().empty()) findings.report.push_back("SQLite integrity check: ok");
}

// Looks at every stored row as it comes, keeping only the problems it finds.
void look_at_rows(const std::string& name, Findings& findings, Progress& progress) {
    std::size_t rows = 0;
    std::size_t bad = 0;
    std::vector<std::string> problems;
    const platform::Status read = storage::for_each_stored_row(name, [&](const StoredRow& row) {
        progress.show(++rows);
        if (const auto problem = record_problem(row)) {
            ++bad;
            problems.push_back("the record key=" + formats::quote_bytes(row.key) + ": " + *problem);
        }
    });
    if (!read) {
        findings.problems.push_back("the stored records cannot be read: " + read.message());
        return;
    }
    findings.problems.insert(findings.problems.end(), problems.begin(), problems.end());
    findings.report.push_back("stored records: " + std::to_string(rows) +
                              "; rejected by the database routine: " + std::to_string(bad));
}

}  // namespace

int run_check(const CommandContext& context, const CheckOptions& options) {
    const ReadingWithoutLocks looking_only;
    const std::string& file = options.file;
    const std::string shown = shown_file(file);
    auto opened = try_open_database(context, COMMAND, file, options.wait_seconds);
    if (!opened) {
        // With --json a script reads why in the report, as it would any other problem.
        if (options.json) {
            write_standard_output(context, COMMAND,
                                  formats::check_json(file, {}, {opened.error()}));
        }
        return report_failure(context, COMMAND, opened.error(), EXIT_FAILED);
    }
    const std::unique_ptr<DatabaseSession> session = std::move(opened).value();
    Findings findings;
    findings.report.push_back("file definition: ok (a maintenance database)");
    read_through_routine(*session, findings);
    if (storage::is_server_link(session->location().name)) {
        // The server's table refuses every row that breaks the file definition, and the server
        // keeps its own files whole: what is left to check is what the routine reads.
        findings.report.push_back(
            "stored records: on a server table, whose checks keep every row to the file "
            "definition");
    } else {
        run_integrity_check(session->location().name, findings);
        Progress progress(context, COMMAND);
        look_at_rows(session->location().name, findings, progress);
    }
    session->close();

    if (options.json) {
        const int written = write_standard_output(
            context, COMMAND, formats::check_json(file, findings.report, findings.problems));
        return findings.problems.empty() ? written : EXIT_FAILED;
    }
    std::string report = "Checked " + shown + ":\n";
    for (const std::string& line : findings.report) report += "  " + line + "\n";
    if (findings.problems.empty()) {
        report += shown + " is in good order.\n";
        return write_standard_output(context, COMMAND, report);
    }
    write_standard_output(context, COMMAND, report);
    for (const std::string& problem : findings.problems) {
        report_failure(context, COMMAND, shown + ": " + problem, EXIT_FAILED);
    }
    return report_failure(context, COMMAND,
                          shown + " has " + std::to_string(findings.problems.size()) +
                              " problem(s). Remove or mend the records named with sqlite3 "
                              "(the database format is in docs/file-format.md), or restore "
                              "the file from an earlier dump with: kvdb restore DUMP " +
                              shown,
                          EXIT_FAILED);
}

}  // namespace kv::tools
