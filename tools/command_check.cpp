// kvdb check [FILE]: whether the database is in good order. Opening it through the database
// routine verifies that it is a maintenance database with the right file definition; then
// SQLite's own integrity check runs, every record is read through the routine and counted, and
// every stored row is looked at for what the routine would reject. Exit status 1 when anything
// is wrong, each problem named on standard error.
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/record_check.h"
#include "tools/sqlite_inspection.h"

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
    const auto problems = sqlite_integrity_problems(name);
    if (!problems) {
        findings.problems.push_back("SQLite's integrity check cannot run: " + problems.error());
        return;
    }
    for (const std::string& problem : problems.value()) {
        findings.problems.push_back("SQLite's integrity check: " + problem);
    }
    if (problems.value().empty()) findings.report.push_back("SQLite integrity check: ok");
}

void look_at_rows(const std::string& name, Findings& findings) {
    const auto rows = stored_rows(name);
    if (!rows) {
        findings.problems.push_back("the stored records cannot be read: " + rows.error());
        return;
    }
    std::size_t bad = 0;
    for (const StoredRow& row : rows.value()) {
        if (const auto problem = record_problem(row)) {
            ++bad;
            findings.problems.push_back("the record key=" + formats::quote_bytes(row.key) + ": " +
                                        *problem);
        }
    }
    findings.report.push_back("stored records: " + std::to_string(rows.value().size()) +
                              "; rejected by the database routine: " + std::to_string(bad));
}

}  // namespace

int run_check(const CheckOptions& options) {
    const std::string& file = options.file;
    const auto session = open_database(COMMAND, file);
    if (!session) return EXIT_FAILED;
    Findings findings;
    findings.report.push_back("file definition: ok (a maintenance database)");
    read_through_routine(*session, findings);
    run_integrity_check(session->location().name, findings);
    look_at_rows(session->location().name, findings);
    session->close();

    std::string report = "Checked " + file + ":\n";
    for (const std::string& line : findings.report) report += "  " + line + "\n";
    if (findings.problems.empty()) {
        report += file + " is in good order.\n";
        return write_standard_output(COMMAND, report);
    }
    write_standard_output(COMMAND, report);
    for (const std::string& problem : findings.problems) {
        report_failure(COMMAND, file + ": " + problem, EXIT_FAILED);
    }
    return report_failure(COMMAND,
                          file + " has " + std::to_string(findings.problems.size()) +
                              " problem(s). Remove or mend the records named with sqlite3 "
                              "(the database format is in the README), or restore the file "
                              "from an earlier dump with: kvdb restore DUMP " + file,
                          EXIT_FAILED);
}

}  // namespace kv::tools
