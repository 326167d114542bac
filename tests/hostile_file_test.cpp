// Whatever lies in the current directory under the name KV.DAT (something that is not a
// database, a damaged one, someone else's, one the user may not read, not a file at all, or
// our database holding records that break its rules), the programs stay on their feet:
//   - the reminder prints the database-missing screen or one complete reminder screen (after
//     the two error lines when the schedule record cannot be read), ends with exit status 0,
//     and leaves KV.DAT exactly as it was;
//   - the routine reports each failure as "NF  " or "CRER" with the error code saying which,
//     never as success, and changes nothing in a file it does not accept;
//   - `kvdb check` says what is wrong and exits 1.
// Each row of the table makes one such KV.DAT from a sound database holding a schedule and
// forty other records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_file_format.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"
#include "tests/reminder_outputs.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;
namespace fs = std::filesystem;
using storage::testing::run_sql;

const std::string TODAY = "2026-03-01";
const platform::CalendarDate TODAY_DATE{2026, 3, 1};
constexpr int OTHER_RECORDS = 40;

const std::string& stored_schedule() {
    static const std::string schedule = schedule_record({{"Clean gutters", "007", "030326"}});
    return schedule;
}

// What the reminder prints.
enum class Screen {
    DATABASE_MISSING,  // the database-missing screen
    SCHEDULE,          // the screen of the stored schedule
    READ_FAILED,       // the two error lines, then the no-maintenance screen
};

// What the routine reports: IO_STATUS and IO_ERROR_CODE ("    " when not written).
struct Report {
    std::string status;
    std::string error = "    ";
};
const Report SUCCESS{"    "};
const Report NOT_FOUND{"NF  "};
const Report NOT_THIS_FILE{"CRER", "0057"};  // file status 39
const Report SIDE_FILE{"CRER", "0056"};      // file status 38: a side file that is not ours
const Report NO_ACCESS{"CRER", "0055"};      // file status 37
const Report DAMAGED{"CRER", "0011"};        // file status 9/11: damaged file or row
const Report SHORT_RECORD{"CRER", "0052"};   // file status 44: shorter than key and tag

struct HostileFile {
    const char* name;
    // Turns the sound database KV.DAT in directory into the hostile one.
    std::function<void(const fs::path& directory)> make;
    Screen screen;
    Report open;                 // IOOF
    Report setup;                // IOGR of the schedule record
    Report scan;                 // how a scan with IOGN from the start ends
    const char* check_says;      // words of `kvdb check` that name the problem
    bool as_other_user = false;  // run the programs as a user without rights over the file
};

// Runs sql on the database in directory; fails the test when SQLite refuses it.
void change_with_sql(const fs::path& directory, const std::string& sql) {
    const std::string problem = run_sql((directory / "KV.DAT").string(), sql);
    ASSERT_EQ(problem, "") << sql;
}

// Puts bytes under the name KV.DAT in place of the database.
void replace_with(const fs::path& directory, const std::string& bytes) {
    fs::remove(directory / "KV.DAT");
    std::ofstream(directory / "KV.DAT", std::ios::binary) << bytes;
}

std::string random_bytes(std::size_t count) {
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The table of records without the rules of the file definition, holding what it held: the
// column names are the ones the handler uses, but the table is not ours.
const std::string WITHOUT_RULES =
    "CREATE TABLE kept AS SELECT * FROM kv_record; DROP TABLE kv_record;"
    "CREATE TABLE kv_record(key BLOB PRIMARY KEY, length INTEGER, body BLOB);"
    "INSERT INTO kv_record SELECT * FROM kept; DROP TABLE kept;";

const std::string SETUP_BLOB = "CAST(printf('%16s%-34s', '', 'SETUP') AS BLOB)";

std::vector<HostileFile> hostile_files() {
    return {
        {"ZeroBytes", [](const fs::path& d) { replace_with(d, ""); }, Screen::DATABASE_MISSING,
         NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE, "not a maintenance database"},
        {"RandomBytes", [](const fs::path& d) { replace_with(d, random_bytes(16384)); },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"PlainText",
         [](const fs::path& d) { replace_with(d, "Replace furnace filter every 90 days\n"); },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"TruncatedInTheHeader", [](const fs::path& d) { fs::resize_file(d / "KV.DAT", 60); },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"TruncatedToHalf",
         [](const fs::path& d) { fs::resize_file(d / "KV.DAT", fs::file_size(d / "KV.DAT") / 2); },
         Screen::DATABASE_MISSING, DAMAGED, DAMAGED, DAMAGED, "the file is damaged"},
        // The records lie in key order: the last page holds the last records, not the schedule.
        {"LastPageZeroed",
         [](const fs::path& d) {
             const auto size = fs::file_size(d / "KV.DAT");
             std::fstream file(d / "KV.DAT", std::ios::binary | std::ios::in | std::ios::out);
             const auto page = static_cast<std::size_t>(storage::DATABASE_PAGE_SIZE);
             file.seekp(static_cast<std::streamoff>(size - page));
             file << std::string(page, '\0');
         },
         Screen::SCHEDULE, SUCCESS, SUCCESS, DAMAGED, "integrity check"},
        {"AnotherSchema",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT");
             change_with_sql(d,
                             "CREATE TABLE tasks(name TEXT, due TEXT);"
                             "INSERT INTO tasks VALUES('gutters', '2026-03-03');");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"AnotherApplicationId",
         [](const fs::path& d) { change_with_sql(d, "PRAGMA application_id = 1234;"); },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"AnotherFormatVersion",
         [](const fs::path& d) { change_with_sql(d, "PRAGMA user_version = 2;"); },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"AnotherFileDefinition",
         [](const fs::path& d) {
             change_with_sql(d, "UPDATE kv_file_definition SET key_length = 40;");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"Directory",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT");
             fs::create_directory(d / "KV.DAT");
         },
         Screen::DATABASE_MISSING, NO_ACCESS, NO_ACCESS, NO_ACCESS,
         "cannot be opened for reading and writing"},
        {"NoReadPermission",
         [](const fs::path& d) { fs::permissions(d / "KV.DAT", fs::perms::none); },
         Screen::DATABASE_MISSING, NO_ACCESS, NO_ACCESS, NO_ACCESS,
         "cannot be opened for reading and writing", true},
        {"ReadOnly",
         [](const fs::path& d) {
             fs::permissions(d / "KV.DAT", fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
         },
         Screen::DATABASE_MISSING, NO_ACCESS, NO_ACCESS, NO_ACCESS,
         "cannot be opened for reading and writing", true},
        {"DanglingSymbolicLink",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT");
             fs::create_symlink(d / "GONE.DAT", d / "KV.DAT");
         },
         Screen::DATABASE_MISSING, NOT_FOUND, NOT_FOUND, NOT_FOUND, "does not exist"},
        {"SymbolicLinkToADevice",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT");
             fs::create_symlink("/dev/null", d / "KV.DAT");
         },
         Screen::DATABASE_MISSING, NO_ACCESS, NO_ACCESS, NO_ACCESS,
         "cannot be opened for reading and writing"},
        {"NamedPipe",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT");
             ASSERT_EQ(mkfifo((d / "KV.DAT").c_str(), 0644), 0);
         },
         Screen::DATABASE_MISSING, NO_ACCESS, NO_ACCESS, NO_ACCESS,
         "cannot be opened for reading and writing"},
        {"ScheduleRecordOfLength50",
         [](const fs::path& d) {
             change_with_sql(
                 d, "UPDATE kv_record SET length = 50, body = x'' WHERE key = " + SETUP_BLOB);
         },
         Screen::READ_FAILED, SUCCESS, SHORT_RECORD, SHORT_RECORD, "shorter than key and tag"},
        {"ScheduleRecordOfLength51",
         [](const fs::path& d) {
             change_with_sql(
                 d, "UPDATE kv_record SET length = 51, body = x'20' WHERE key = " + SETUP_BLOB);
         },
         Screen::READ_FAILED, SUCCESS, SHORT_RECORD, SHORT_RECORD, "shorter than key and tag"},
        {"KeyOf49Bytes",
         [](const fs::path& d) {
             change_with_sql(d,
                             "PRAGMA ignore_check_constraints = 1; INSERT INTO kv_record "
                             "VALUES(zeroblob(49), 60, zeroblob(10));");
         },
         Screen::SCHEDULE, SUCCESS, SUCCESS, DAMAGED, "key is a blob of 49 bytes"},
        {"KeyOf51Bytes",
         [](const fs::path& d) {
             change_with_sql(d,
                             "PRAGMA ignore_check_constraints = 1; INSERT INTO kv_record "
                             "VALUES(CAST('BAD' || printf('%48s', '') AS BLOB), 60, "
                             "zeroblob(10));");
         },
         Screen::SCHEDULE, SUCCESS, SUCCESS, DAMAGED, "key is a blob of 51 bytes"},
        {"ScheduleLengthDisagreesWithItsBody",
         [](const fs::path& d) {
             change_with_sql(d,
                             "PRAGMA ignore_check_constraints = 1; UPDATE kv_record SET "
                             "length = 1052, body = zeroblob(10) WHERE key = " +
                                 SETUP_BLOB);
         },
         Screen::READ_FAILED, SUCCESS, DAMAGED, DAMAGED, "length is 1052 with a body of 10"},
        {"RecordLongerThanTheLimit",
         [](const fs::path& d) {
             change_with_sql(d,
                             "PRAGMA ignore_check_constraints = 1; INSERT INTO kv_record "
                             "VALUES(CAST(printf('%-50s', 'BAD') AS BLOB), 2000, "
                             "zeroblob(1950));");
         },
         Screen::SCHEDULE, SUCCESS, SUCCESS, DAMAGED, "length is 2000"},
        {"ScheduleWithNullLength",
         [](const fs::path& d) {
             change_with_sql(
                 d, WITHOUT_RULES + "UPDATE kv_record SET length = NULL WHERE key = " + SETUP_BLOB);
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "its table kv_record is not the one a maintenance database has"},
        {"ScheduleWithNullBody",
         [](const fs::path& d) {
             change_with_sql(
                 d, WITHOUT_RULES + "UPDATE kv_record SET body = NULL WHERE key = " + SETUP_BLOB);
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "its table kv_record is not the one a maintenance database has"},
        {"RecordWithNullKey",
         [](const fs::path& d) {
             change_with_sql(d, WITHOUT_RULES +
                                    "INSERT INTO kv_record VALUES(NULL, 60, "
                                    "zeroblob(10));");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "its table kv_record is not the one a maintenance database has"},
        // SQL stored in the file: none of it may run, so the file is refused whole.
        {"TriggerDeletingOtherRecords",
         [](const fs::path& d) {
             change_with_sql(d,
                             "CREATE TRIGGER t AFTER INSERT ON kv_record BEGIN DELETE FROM "
                             "kv_record WHERE key <> NEW.key; END;");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "a trigger named t that does not belong"},
        {"TriggerCopyingEveryRecord",
         [](const fs::path& d) {
             change_with_sql(d,
                             "CREATE TABLE loot(key, body); CREATE TRIGGER steal AFTER "
                             "UPDATE ON kv_record BEGIN INSERT INTO loot SELECT key, body "
                             "FROM kv_record; END;");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "does not belong to a maintenance database"},
        {"DefinitionAsNeverEndingView",
         [](const fs::path& d) {
             change_with_sql(d,
                             "DROP TABLE kv_file_definition; CREATE VIEW kv_file_definition "
                             "AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                             "FROM n) SELECT 'indexed', 50, 1052, 0, 50, 1 FROM n;");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "its view kv_file_definition is not the one"},
        {"DefinitionAsVirtualTable",
         [](const fs::path& d) {
             change_with_sql(d,
                             "DROP TABLE kv_file_definition; CREATE VIRTUAL TABLE "
                             "kv_file_definition USING fts5(organisation);");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "not a maintenance database"},
        {"RecordTableWithGeneratedColumn",
         [](const fs::path& d) {
             change_with_sql(d,
                             "DROP TABLE kv_record; CREATE TABLE kv_record(key BLOB PRIMARY "
                             "KEY, length INTEGER NOT NULL, body BLOB NOT NULL, extra AS "
                             "(length + 1)) WITHOUT ROWID;");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "its table kv_record is not the one"},
        {"IndexAdded",
         [](const fs::path& d) {
             change_with_sql(d, "CREATE INDEX by_length ON kv_record(length);");
         },
         Screen::DATABASE_MISSING, NOT_THIS_FILE, NOT_THIS_FILE, NOT_THIS_FILE,
         "an index named by_length"},
        // Side files that are not plain files of ours: never followed, opened or rolled in.
        {"NamedPipeAsJournal",
         [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "KV.DAT-journal").c_str(), 0644), 0); },
         Screen::DATABASE_MISSING, SIDE_FILE, SIDE_FILE, SIDE_FILE,
         "KV.DAT-journal is a named pipe"},
        {"AnotherDatabasesJournal",
         [](const fs::path& d) { std::ofstream(d / "KV.DAT-journal") << random_bytes(8192); },
         Screen::DATABASE_MISSING, SIDE_FILE, SIDE_FILE, SIDE_FILE,
         "KV.DAT-journal is a rollback journal"},
        {"SymbolicLinkAsLog",
         [](const fs::path& d) { fs::create_symlink(d / "elsewhere", d / "KV.DAT-wal"); },
         Screen::DATABASE_MISSING, SIDE_FILE, SIDE_FILE, SIDE_FILE,
         "KV.DAT-wal is a symbolic link"},
        {"SymbolicLinkAsLockFile",
         [](const fs::path& d) {
             fs::remove(d / "KV.DAT-lock");
             fs::create_symlink(d / "elsewhere", d / "KV.DAT-lock");
         },
         Screen::DATABASE_MISSING, SIDE_FILE, SIDE_FILE, SIDE_FILE,
         "KV.DAT-lock is a symbolic link"},
    };
}

// How an entry of the directory looks, for telling whether anything changed it: its kind, and
// its bytes (a file), its target (a symbolic link) or its entries (a directory).
std::string entry_state(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) return "absent";
    switch (status.type()) {
        case fs::file_type::symlink:
            return "link to " + fs::read_symlink(path).string();
        case fs::file_type::directory: {
            std::string state = "directory:";
            for (const auto& entry : fs::directory_iterator(path)) {
                state += " " + entry.path().filename().string();
            }
            return state;
        }
        case fs::file_type::regular: {
            // Read as the owner may not be allowed to: take the permissions aside for it.
            const fs::perms kept = status.permissions();
            fs::permissions(path, kept | fs::perms::owner_read);
            std::string state =
                "file " + std::to_string(static_cast<int>(kept)) + ": " + read_file(path);
            fs::permissions(path, kept);
            return state;
        }
        case fs::file_type::fifo:
            return "named pipe";
        default:
            return "other";
    }
}

// Each request's status and error code, from the output lines of `kvdb run`.
std::vector<Report> reports_of(const std::string& output) {
    std::vector<Report> reports;
    std::size_t at = 0;
    while ((at = output.find(" status=\"", at)) != std::string::npos) {
        Report report;
        report.status = output.substr(at + 9, 4);
        const std::size_t error = output.find(" error=\"", at);
        report.error = error == std::string::npos ? "" : output.substr(error + 8, 4);
        reports.push_back(report);
        at = output.find('\n', at);
    }
    return reports;
}

std::string setup_key_text() { return "key=\"" + SETUP_KEY + "\""; }

class HostileFileTest : public ::testing::TestWithParam<HostileFile> {
  protected:
    void SetUp() override {
        make_sound_database();
        if (HasFatalFailure()) return;
        GetParam().make(directory_.path());
        if (HasFatalFailure()) return;
        if (GetParam().as_other_user) {
            if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) {
                GTEST_SKIP() << "running as root without setpriv to take another user's rights";
            }
            fs::permissions(directory_.path(), reachable_by_others);
            if (geteuid() == 0) copy_programs_for_other_user();
            if (HasFatalFailure()) return;
        }
        before_ = entry_state(database());
    }

    fs::path database() const { return directory_.path() / "KV.DAT"; }

    // A database with the schedule record and other records, all in the main file.
    void make_sound_database() {
        const auto created =
            run_program({project_program("kvdb"), "create", "KV.DAT"}, directory_.path());
        ASSERT_EQ(created.exit_status, 0) << created.errors;
        std::string script =
            "IOAR " + setup_key_text() + " len=1000 data=\"" + stored_schedule() + "\"\n";
        for (int n = 0; n < OTHER_RECORDS; ++n) {
            script += "IOAR key=\"REC " + std::to_string(1000 + n) + "\" len=1000 data=\"" +
                      std::string(1000, static_cast<char>('a' + n % 26)) + "\"\n";
        }
        const auto stored =
            run_program({project_program("kvdb"), "run"}, directory_.path(), script);
        ASSERT_EQ(stored.exit_status, 0) << stored.errors;
        ASSERT_EQ(stored.output.find("CRER"), std::string::npos) << stored.output;
        change_with_sql(directory_.path(), "PRAGMA wal_checkpoint(TRUNCATE);");
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(directory_.path() / ("KV.DAT" + std::string(suffix)));
    }

    // The other user may not be able to reach the build directory (a checkout in a home
    // directory of mode 0700): the programs it runs are copies in a directory it can enter.
    void copy_programs_for_other_user() {
        fs::permissions(programs_.path(), reachable_by_others);
        for (const char* name : {"kvautorm", "kvdb"}) {
            const fs::path copy = programs_.path() / name;
            std::error_code failed;
            fs::copy_file(project_program(name), copy, failed);
            ASSERT_FALSE(failed) << "copying " << name << ": " << failed.message();
            fs::permissions(copy, reachable_by_others);
        }
    }

    // Runs program with arguments in the directory, as the user the row asks for.
    ProgramResult run(std::vector<std::string> argv, const std::string& input = "") {
        if (GetParam().as_other_user && geteuid() == 0) {
            for (std::string& argument : argv) {
                for (const char* name : {"kvautorm", "kvdb"}) {
                    if (argument == project_program(name)) argument = programs_.path() / name;
                }
            }
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        return run_program(argv, directory_.path(), input);
    }

    static constexpr fs::perms reachable_by_others =
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
        fs::perms::others_read | fs::perms::others_exec;

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
    ScratchDirectory programs_{ScratchPlace::PREFER_MEMORY};
    std::string before_;
};

TEST_P(HostileFileTest, ReminderPrintsACompleteScreenAndLeavesTheFileAlone) {
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult result = run(with_clock_at(TODAY, project_program("kvautorm")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the reminder took too long";
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_EQ(entry_state(database()), before_) << "the reminder changed KV.DAT";
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory_.path() / "elsewhere")))
        << "a symbolic link beside KV.DAT was followed";

    switch (GetParam().screen) {
        case Screen::DATABASE_MISSING:
            EXPECT_EQ(result.output, database_missing_output());
            break;
        case Screen::SCHEDULE:
            EXPECT_EQ(result.output, reminder_output(stored_schedule(), TODAY_DATE));
            break;
        case Screen::READ_FAILED:
            EXPECT_EQ(result.output, schedule_read_failed_output());
            break;
    }
}

TEST_P(HostileFileTest, RoutineReportsEachFailure) {
    const HostileFile& file = GetParam();
    // Open, read the schedule record, close; then open again and read on from the start.
    std::string script = "IOOF\nIOGR " + setup_key_text() + "\nIOCF\nIOOF\n";
    constexpr int SCAN_LENGTH = OTHER_RECORDS + 4;
    for (int n = 0; n < SCAN_LENGTH; ++n) script += "IOGN\n";
    const ProgramResult result = run({project_program("kvdb"), "run"}, script);
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    const std::vector<Report> reports = reports_of(result.output);
    ASSERT_EQ(reports.size(), 4u + SCAN_LENGTH) << result.output;

    auto expect_report = [](const Report& found, const Report& expected, const char* what) {
        EXPECT_EQ(found.status, expected.status) << what;
        EXPECT_EQ(found.error, expected.error) << what;
    };
    expect_report(reports[0], file.open, "IOOF");
    expect_report(reports[1], file.setup, "IOGR of the schedule record");
    // The scan ends at the first request that does not succeed.
    std::size_t end = 4;
    while (end < reports.size() && reports[end].status == SUCCESS.status) ++end;
    ASSERT_LT(end, reports.size()) << "the scan never ended";
    expect_report(reports[end], file.scan, "the end of the scan");
    if (file.open.status == SUCCESS.status && file.scan.status == NOT_FOUND.status) {
        EXPECT_EQ(end - 4, static_cast<std::size_t>(OTHER_RECORDS + 1)) << "records read";
    }
    EXPECT_EQ(entry_state(database()), before_) << "reading changed KV.DAT";
}

TEST_P(HostileFileTest, KvdbCheckNamesTheProblem) {
    const ProgramResult result = run({project_program("kvdb"), "check"});
    EXPECT_EQ(result.exit_status, 1) << result.output << result.errors;
    EXPECT_NE(result.errors.find(GetParam().check_says), std::string::npos) << result.errors;
    EXPECT_EQ(entry_state(database()), before_) << "checking changed KV.DAT";
}

// The rows whose file the routine does not open.
class RefusedFileTest : public HostileFileTest {};

std::vector<HostileFile> refused_files() {
    std::vector<HostileFile> refused;
    for (const HostileFile& file : hostile_files()) {
        if (file.open.status != SUCCESS.status) refused.push_back(file);
    }
    return refused;
}

TEST_P(RefusedFileTest, RoutineChangesNothingInIt) {
    const HostileFile& file = GetParam();
    const std::string script =
        "IOAR key=\"NEW\" len=3 data=\"new\"\n"
        "IOCR " +
        setup_key_text() +
        " len=3 data=\"new\"\n"
        "IODR " +
        setup_key_text() +
        "\n"
        "IODK key=\"\"\n"
        "IOOF\nIOAR key=\"NEW\" len=3 data=\"new\"\n";
    const ProgramResult result = run({project_program("kvdb"), "run"}, script);
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    const std::vector<Report> reports = reports_of(result.output);
    ASSERT_EQ(reports.size(), 6u) << result.output;
    for (const Report& report : reports) {
        EXPECT_EQ(report.status, file.open.status) << result.output;
        EXPECT_EQ(report.error, file.open.error) << result.output;
    }
    EXPECT_EQ(entry_state(database()), before_) << "a refused request changed KV.DAT";
}

// The names in a directory.
std::set<std::string> directory_entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A file the routine refuses gets nothing made beside it: no lock file, no log, no index, by
// any program that tries it.
TEST_P(RefusedFileTest, NothingIsMadeBesideIt) {
    const std::set<std::string> before = directory_entries(directory_.path());
    run(with_clock_at(TODAY, project_program("kvautorm")));
    run({project_program("kvdb"), "run"}, "IOOF\nIOGR " + setup_key_text() + "\n");
    run({project_program("kvdb"), "check"});
    run({project_program("kvdb"), "schedule", "show"});
    EXPECT_EQ(directory_entries(directory_.path()), before);
}

void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

std::string row_name(const ::testing::TestParamInfo<HostileFile>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(KvDat, HostileFileTest, ::testing::ValuesIn(hostile_files()), row_name);
INSTANTIATE_TEST_SUITE_P(KvDat, RefusedFileTest, ::testing::ValuesIn(refused_files()), row_name);

}  // namespace
}  // namespace kv::tests
