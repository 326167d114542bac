// kvdb as a whole process, in scratch directories: the schedule commands, the reminder preview
// against kvautorm itself, dump and load, check, and what every command does with bad input
// (the message, the exit status, and a database left byte for byte as it was).
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"
#include "storage/test_database_support.h"
#include "tests/dump_without_identity.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
namespace fs = std::filesystem;

// The key of the schedule record: 16 spaces, SETUP and 29 spaces, 50 bytes in all.
const std::string SETUP_KEY = std::string(16, ' ') + "SETUP" + std::string(29, ' ');
// One unused schedule slot of 40 bytes: a text of 25 spaces and 15 zero digits. Twenty-five of
// these make the 1000-byte schedule record.
const std::string EMPTY_SLOT = std::string(25, ' ') + "000000000000000";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every byte as \xHH: a string value of a request script.
std::string hex_escaped(const std::string& bytes) {
    // Escapes every byte, printable or not, so any key or data survives the quoted string of a
    // request line; "A" becomes \x41 and byte 0xFF becomes \xFF.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// A string value as a dump writes it: printable ASCII as itself (quote and backslash escaped),
// every other byte as \xHH.
std::string dump_escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        // Quote and backslash get a backslash so that the dump's quoted value reads back
        // unchanged; for example, the byte '"' is written as \".
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += static_cast<char>(byte);
        } else {
            out += hex_escaped(std::string(1, static_cast<char>(byte)));
        }
    }
    return out;
}

// A slot is a 25-byte text, padded with spaces or cut to 25 bytes, followed by 15 digits. In the
// agenda fixture, "007030126000000" reads back through show --json as every 7, due 2026-03-01.
std::string schedule_slot(std::string text, const std::string& every_due_next) {
    text.resize(25, ' ');
    return text + every_due_next;
}

std::string schedule_record(const std::vector<std::string>& slots) {
    std::string record;
    // With 40-byte slots the padding loop stops at exactly 1000 bytes: three slots make 120 bytes
    // and 22 empty slots follow, while no slots give 25 empty ones.
    for (const std::string& slot : slots) record += slot;
    while (record.size() < 1000) record += EMPTY_SLOT;
    return record;
}

// A row written past the file's CHECK constraints, as a program that writes the file directly
// could; length is the stated record length.
void insert_raw_row(const fs::path& file, const std::string& key, long length,
                    const std::string& body) {
    sqlite3* db = nullptr;
    // An ASSERT in this void helper only returns from the helper, so the calling test goes on with
    // its later checks.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // With CHECK constraints ignored, the insert can store a row the table would otherwise refuse,
    // which is the kind of row the check and dump tests must meet.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // The insert gives the three columns by position: the key, the stated length, then the body.
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO kv_record VALUES (?1, ?2, ?3)", -1, &insert, nullptr),
        SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the strings need not outlive the statement.
    sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, length);
    sqlite3_bind_blob(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

class KvdbTest : public ::testing::Test {
  protected:
    // Under the server engine, when the tests run against the server, a test needs the test server
    // before it starts.
    void SetUp() override {
#ifdef KV_SERVER_ENGINE
        if (storage::testing::tests_use_server()) {
            KV_REQUIRE_TEST_SERVER(server);
        }
#endif
    }

    // kvdb with arguments in the scratch directory. In the run on server tables, a database
    // that "create" makes is a new table of the test server, linked from the file.
    ProgramResult kvdb(std::vector<std::string> arguments, const std::string& input = "") {
#ifdef KV_SERVER_ENGINE
        // Only create gets the server and a fresh table name; later commands reach the table
        // through the file. arguments is taken by value, so these inserts never reach the caller's
        // vector.
        if (storage::testing::tests_use_server() && !arguments.empty() &&
            arguments[0] == "create") {
            // Also points this process, and so kvdb, at the test server.
            EXPECT_NE(storage::testing::TestServer::shared(), nullptr);
            // The server options go right after the command word, before any file name the test
            // gave.
            arguments.insert(arguments.begin() + 1,
                             {"--server", storage::testing::TEST_SERVICE, "--table",
                              storage::testing::TestServer::new_table_name()});
        }
#endif
        arguments.insert(arguments.begin(), project_program("kvdb"));
        return run_program(arguments, dir(), input);
    }

    ProgramResult kvdb_ok(const std::vector<std::string>& arguments) {
        ProgramResult result = kvdb(arguments);
        // arguments[0] names the failing command in the message, so the vector must not be empty.
        // The result is returned even when the status is not 0.
        EXPECT_EQ(result.exit_status, 0) << arguments[0] << ": " << result.errors;
        return result;
    }

    // Stores a record through the routine with `kvdb run`.
    void store(const std::string& file, const std::string& key, const std::string& data,
               int tag = 0) {
        // Key and data are both hex-escaped and len is the data's byte count, so a 1256-byte
        // record is stored with len=1256.
        const std::string script = "IOAR file=\"" + file + "\" key=\"" + hex_escaped(key) +
                                   "\" tag=" + std::to_string(tag) +
                                   " len=" + std::to_string(data.size()) + " data=\"" +
                                   hex_escaped(data) + "\"\n";
        const ProgramResult result = kvdb({"run"}, script);
        ASSERT_EQ(result.exit_status, 0) << result.errors;
        // These ASSERTs end only this helper; a status of four spaces is what a successful IOAR
        // prints.
        ASSERT_TRUE(contains(result.output, "status=\"    \"")) << result.output;
    }

    void write(const std::string& name, const std::string& content) {
        const ProgramResult result =
            run_program({"sh", "-c", "cat > \"$0\"", name}, dir(), content);
        ASSERT_EQ(result.exit_status, 0);
    }

    std::string bytes_of(const std::string& name) { return read_file(dir() / name); }
    bool exists(const std::string& name) { return fs::exists(dir() / name); }

    // kvautorm in the scratch directory with its clock at noon of date.
    ProgramResult kvautorm_on(const std::string& date) {
        // with_clock_at wraps the command line so that the program's clock reads noon of the given
        // date.
        return run_program(with_clock_at(date, project_program("kvautorm")), dir());
    }

    const fs::path& dir() const { return directory_.path(); }

    ScratchDirectory directory_;
};

TEST_F(KvdbTest, EveryCommandHasHelp) {
    const std::vector<std::vector<std::string>> commands = {
        {"schedule"},
        {"schedule", "show"},
        {"schedule", "set"},
        {"schedule", "clear"},
        {"schedule", "export"},
        {"schedule", "import"},
        {"remind"},
        {"dump"},
        {"load"},
        {"check"},
    };
    // Each command is copied, so adding --help leaves the table unchanged.
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        const ProgramResult result = kvdb(command);
        EXPECT_EQ(result.exit_status, 0) << command[0];
        EXPECT_TRUE(contains(result.output, "Usage:")) << result.output;
    }
}

TEST_F(KvdbTest, VersionIsTheProjectVersion) {
    const ProgramResult result = kvdb({"--version"});
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    // KV_PROJECT_VERSION comes from the build, so the expected line follows the project version.
    EXPECT_EQ(result.output, std::string("kvdb ") + KV_PROJECT_VERSION + "\n");
}

TEST_F(KvdbTest, SetShowAndClearOneSlot) {
    kvdb_ok({"create"});
    // The text holds non-ASCII letters that must fit within 25 columns. The first set also makes
    // the schedule record, and its output says so.
    const ProgramResult first = kvdb_ok(
        {"schedule", "set", "3", "--text", "Öl wechseln ½", "--every", "7", "--due", "02/28/26"});
    EXPECT_TRUE(contains(first.output, "the schedule record was created")) << first.output;
    // "090" is given with a leading zero and comes back as 90 in the export.
    kvdb_ok({"schedule", "set", "1", "--text", "Replace furnace filter", "--every", "090", "--due",
             "01/05/26"});

    const std::string exported = kvdb_ok({"schedule", "export"}).output;
    EXPECT_TRUE(
        contains(exported, "    1  \"Replace furnace filter   \"     90  01/05/26  00/00/00\n"))
        << exported;
    EXPECT_TRUE(
        contains(exported, "    3  \"Öl wechseln ½            \"      7  02/28/26  00/00/00\n"))
        << exported;

    // On 2026-03-01, slot 1 (due 01/05/26, every 90 days) is next due 04/05/26: 26 days left in
    // January, 28 in February and 31 in March make 85, plus 5 more. That is 35 days after March 1.
    // Slot 3 (due 02/28/26, every 7) is next due 03/07/26, in 6 days.
    const std::string shown = kvdb_ok({"schedule", "show", "--date", "2026-03-01"}).output;
    EXPECT_TRUE(contains(shown, "2 of 25 slots in use")) << shown;
    EXPECT_TRUE(
        contains(shown, "   1  Replace furnace filter        90  01/05/26  04/05/26  in 35 days\n"))
        << shown;
    EXPECT_TRUE(
        contains(shown, "   3  Öl wechseln ½                  7  02/28/26  03/07/26  in 6 days\n"))
        << shown;

    kvdb_ok({"schedule", "clear", "3"});
    const std::string after_clear = kvdb_ok({"schedule", "show", "--date", "2026-03-01"}).output;
    EXPECT_TRUE(contains(after_clear, "1 of 25 slots in use")) << after_clear;
    EXPECT_FALSE(contains(after_clear, "wechseln")) << after_clear;
    const std::string all = kvdb_ok({"schedule", "show", "--all", "--date", "2026-03-01"}).output;
    // With --all, every slot is listed, empty or not, under a title and a heading, so 27 lines end
    // in a newline.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 25) << "title, heading, 25 slots";
}

// remind writes the screen as UTF-8 rows by default, into a pipe too; --raw gives kvautorm's
// exact bytes.
TEST_F(KvdbTest, RemindGivesUtf8RowsAndRawGivesKvautormsBytes) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY,
          schedule_record({schedule_slot("Replace furnace filter", "090010526000000"),
                           schedule_slot("Test smoke detectors", "180031526000000"),
                           schedule_slot("Clean gutters", "365101026000000")}));
    // Four days around the three due dates and a year later; for each, --raw must match byte for
    // byte what kvautorm prints with its clock on that day.
    for (const std::string date : {"2026-01-05", "2026-03-14", "2026-03-15", "2027-02-01"}) {
        const ProgramResult expected = kvautorm_on(date);
        const ProgramResult raw = kvdb({"remind", "--raw", "--date", date});
        EXPECT_EQ(raw.exit_status, 0) << raw.errors;
        EXPECT_EQ(raw.output, expected.output) << date;

        // The UTF-8 form is kvautorm's screen cut into 80-column rows and converted.
        const ProgramResult converted =
            run_program({"sh", "-c", "tr -d '\\r\\n' | fold -w 80 | iconv -f CP437 -t UTF-8; echo"},
                        dir(), expected.output);
        const ProgramResult rows = kvdb({"remind", "--date", date});
        EXPECT_EQ(rows.exit_status, 0) << rows.errors;
        EXPECT_EQ(rows.output, converted.output) << date;
        EXPECT_EQ(kvdb({"remind", "--date", date, "--utf8"}).output, converted.output) << date;
    }
    // Without --date: today, as the system clock says.
    std::vector<std::string> remind_today = with_clock_at("2026-03-14", project_program("kvdb"));
    remind_today.push_back("remind");
    remind_today.push_back("--raw");
    // The clock is faked on kvdb itself, so remind without --date takes its day from that clock.
    const ProgramResult today = run_program(remind_today, dir());
    EXPECT_EQ(today.output, kvautorm_on("2026-03-14").output);
}

TEST_F(KvdbTest, AShortScheduleRecordReadsAsSpacesBeyondItsEnd) {
    kvdb_ok({"create"});
    // Two 40-byte slots make an 80-byte record, well short of 1000.
    store("KV.DAT", SETUP_KEY,
          schedule_slot("Replace furnace filter", "090010526000000") +
              schedule_slot("Test smoke detectors", "180031526000000"));
    const std::string shown = kvdb_ok({"schedule", "show", "--date", "2026-03-01"}).output;
    EXPECT_TRUE(contains(shown, "(the record holds 80 data bytes; the rest reads as spaces)"))
        << shown;
    // Slots of spaces are not empty slots: all 25 are listed, the blank ones never shown.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2 + 25) << shown;
    // Slot 25 shows a blank text and blank fields, and "not shown" in place of a date.
    EXPECT_TRUE(contains(
        shown, "  25" + std::string(2 + 25 + 2, ' ') + "\"   \"  \"      \"  -         not shown"))
        << shown;
    // kvautorm must read the short record the same way, or the raw screens would differ.
    EXPECT_EQ(kvdb({"remind", "--raw", "--date", "2026-03-01"}).output,
              kvautorm_on("2026-03-01").output);
}

TEST_F(KvdbTest, RemindWithoutADatabaseShowsKvautormsScreenAndSaysWhy) {
    // kvautorm still draws its screen without a database; remind passes that screen on, exits 1
    // and explains on standard error.
    const ProgramResult expected = kvautorm_on("2026-03-01");
    const ProgramResult result = kvdb({"remind", "--raw", "--date", "2026-03-01"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, expected.output);
    EXPECT_TRUE(
        contains(result.errors, "KV.DAT does not exist; create it with: kvdb create KV.DAT"))
        << result.errors;
    // remind must not create the database it found missing.
    EXPECT_FALSE(exists("KV.DAT"));
}

TEST_F(KvdbTest, ExportThenImportKeepsEveryByte) {
    kvdb_ok({"create"});
    // Slot n's text holds the bytes 25(n-1) .. 25n-1 (mod 256): every byte value appears.
    std::vector<std::string> slots;
    for (int n = 0; n < 25; ++n) {
        std::string text;
        // Slot n holds bytes 25n to 25n+24, modulo 256, so the 625 text bytes cover all 256
        // values. Slot 11 (n = 10), for example, holds 250 to 255 and then 0 to 18.
        for (int i = 0; i < 25; ++i) text += static_cast<char>((n * 25 + i) % 256);
        // The 15 trailing bytes vary with n's parity and with divisibility by 3, and include a
        // space and two non-printable bytes, so export and import must carry more than plain
        // digits unchanged.
        slots.push_back(text + (n % 2 ? "  7" : "365") + (n % 3 ? "0315 6" : "123199") +
                        "\x01\xFF" + "    ");
    }
    store("KV.DAT", SETUP_KEY, schedule_record(slots));
    // The export text is saved exactly as printed, then imported into a second database.
    write("schedule.txt", kvdb_ok({"schedule", "export"}).output);

    kvdb_ok({"create", "COPY.DAT"});
    kvdb_ok({"schedule", "import", "schedule.txt", "COPY.DAT"});
    // without_identity removes the identity record, which differs per database, so the rest of
    // COPY.DAT's dump can be compared with the one expected record.
    EXPECT_EQ(without_identity(kvdb_ok({"dump", "COPY.DAT"}).output),
              "# kvdb dump 1\nkey=\"" + SETUP_KEY + "\" tag=0 data=\"" +
                  dump_escaped(schedule_record(slots)) + "\"\n");
}

TEST_F(KvdbTest, DumpThenLoadKeepsEveryRecord) {
    kvdb_ok({"create"});
    std::string all_bytes;
    // all_bytes holds each byte value from 0 to 255 once, in order.
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    struct Record {
        std::string key, data;
        int tag;
    };
    // Keys sort as unsigned bytes: 0x00, then 0x01, then the space that starts SETUP_KEY, then
    // 200, then 0xFF. The last key is 49 bytes of 0xFF and one 0xFE, a byte away from the fifty
    // 0xFF bytes the check test stores as the reserved key. The fourth record's data is 3 × 256 +
    // 488 = 1256 bytes.
    const std::vector<Record> records = {
        // In key order (unsigned bytes), as the dump lists them.
        {std::string(50, '\0'), "", 0},
        {all_bytes.substr(1, 50), all_bytes, 1},
        {SETUP_KEY, schedule_record({}), 9999},
        {all_bytes.substr(200, 50), all_bytes + all_bytes + all_bytes.substr(0, 488), 42},
        {std::string(49, '\xFF') + "\xFE", std::string(1000, '\xFF'), 7},
    };
    std::string expected_dump = "# kvdb dump 1\n";
    for (const Record& record : records) {
        store("KV.DAT", record.key, record.data, record.tag);
        expected_dump += "key=\"" + dump_escaped(record.key) +
                         "\" tag=" + std::to_string(record.tag) + " data=\"" +
                         dump_escaped(record.data) + "\"\n";
    }
    const std::string dump = kvdb_ok({"dump"}).output;
    // The dump lists records in key order, so the expected text, built in insertion order, matches
    // only because the table above is already sorted.
    EXPECT_EQ(without_identity(dump), expected_dump);

    // The new file holds every record, and an identity of its own in place of the dump's.
    write("backup.txt", dump);
    const ProgramResult loaded = kvdb_ok({"load", "backup.txt", "NEW.DAT"});
    // Five records are loaded; the dump's identity record is not counted among them, since NEW.DAT
    // gets an identity of its own.
    EXPECT_TRUE(contains(loaded.output, "Loaded 5 records from backup.txt into NEW.DAT"))
        << loaded.output;
    const std::string new_dump = kvdb_ok({"dump", "NEW.DAT"}).output;
    EXPECT_EQ(without_identity(new_dump), without_identity(dump));
    // The full dumps must differ, and without_identity shows the difference lies only in the
    // identity record.
    EXPECT_NE(new_dump, dump);
    EXPECT_EQ(kvdb_ok({"check", "NEW.DAT"}).exit_status, 0);
}

TEST_F(KvdbTest, LoadLeavesNoFileBehindOnAnyError) {
    write("bad.txt", "# kvdb dump 1\nkey=\"" + std::string(50, 'k') +
                         "\" tag=1 data=\"x\"\n"
                         "key=\"short\" tag=1 data=\"\"\n");
    const ProgramResult malformed = kvdb({"load", "bad.txt", "NEW.DAT"});
    EXPECT_EQ(malformed.exit_status, 1);
    EXPECT_TRUE(contains(malformed.errors, "bad.txt:line 3: ")) << malformed.errors;
    EXPECT_FALSE(exists("NEW.DAT"));

    // The file system refuses to let the new database grow partway through the load (a file
    // size limit, its signal ignored so that writes fail instead). Everything made is removed.
    std::string big_dump = "# kvdb dump 1\n";
    // 400 records of 1000 data bytes each need far more room than the file size limit set below
    // allows, so the load fails partway through.
    for (int n = 0; n < 400; ++n) {
        std::string key = "K" + std::to_string(n);
        key.resize(50, ' ');
        big_dump += "key=\"" + key + "\" tag=1 data=\"" + std::string(1000, 'd') + "\"\n";
    }
    write("big.txt", big_dump);
    // trap '' XFSZ ignores the signal that a write past the limit would raise, so the write fails
    // with an error instead of ending kvdb; ulimit -f 200 caps the size of the files kvdb writes.
    const ProgramResult too_big =
        run_program({"sh", "-c", "trap '' XFSZ; ulimit -f 200; exec \"$0\" load big.txt NEW.DAT",
                     project_program("kvdb")},
                    dir());
    EXPECT_EQ(too_big.exit_status, 1);
    EXPECT_TRUE(contains(too_big.errors, "NEW.DAT was not made")) << too_big.errors;
    std::vector<std::string> left;
    // Only the two input files may remain, so every file the failed load made, side files
    // included, must be gone.
    for (const auto& entry : fs::directory_iterator(dir())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.txt", "big.txt"}));

    write("good.txt", "# kvdb dump 1\nkey=\"" + std::string(50, 'k') + "\" tag=1 data=\"x\"\n");
    // An existing file is refused and left alone.
    kvdb_ok({"create", "OLD.DAT"});
    const std::string before = bytes_of("OLD.DAT");
    const ProgramResult existing = kvdb({"load", "good.txt", "OLD.DAT"});
    EXPECT_EQ(existing.exit_status, 1);
    EXPECT_TRUE(contains(existing.errors, "OLD.DAT already exists")) << existing.errors;
    EXPECT_EQ(bytes_of("OLD.DAT"), before);
}

TEST_F(KvdbTest, BadInputGivesAMessageAndChangesNothing) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY,
          schedule_record({schedule_slot("Clean gutters", "365101026000000")}));
    write("bad-schedule.txt",
          "# comment\n    1  \"Fine\"  7  01/01/26\n   26  \"No such slot\"  7  01/01/26\n");
    write("dump.txt", "# kvdb dump 1\n");
    write("empty.txt", "# only a comment\n");
    write("utf8-dump.txt", "# kvdb dump 1\nkey=\"" + SETUP_KEY + "\" tag=0 data=\"Caf\xC3\xA9\"\n");
    const std::string before = bytes_of("KV.DAT");
    // 26 characters, one more than the 25 that a slot text holds.
    const std::string twenty_six(26, 'x');
    const std::vector<std::string> good_set = {"--text", "Task",  "--every",
                                               "7",      "--due", "01/01/26"};

    // Each case gives the arguments, the expected exit status, and a part of the message on
    // standard error.
    const struct {
        std::vector<std::string> arguments;
        int exit_status;
        std::string message;
    } cases[] = {
        {{"schedule", "set", "26", "--text", "Task", "--every", "7", "--due", "01/01/26"},
         2,
         "slot \"26\" does not exist; slots are 1 to 25"},
        {{"schedule", "set", "0", "--text", "Task", "--every", "7", "--due", "01/01/26"},
         2,
         "slot \"0\" does not exist"},
        {{"schedule", "set", "1", "--text", twenty_six, "--every", "7", "--due", "01/01/26"},
         2,
         "is 26 characters long; at most 25 fit"},
        {{"schedule", "set", "1", "--text", "Price €", "--every", "7", "--due", "01/01/26"},
         2,
         "U+20AC"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "1000", "--due", "01/01/26"},
         2,
         "--every \"1000\""},
        {{"schedule", "set", "1", "--text", "Task", "--every", "-1", "--due", "01/01/26"},
         2,
         "--every \"-1\""},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "02/30/26"},
         2,
         "--due \"02/30/26\" is not a real calendar date"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "2026-13-01"},
         2,
         "--due \"2026-13-01\" is not a real calendar date"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "next week"},
         2,
         "--due \"next week\" is not a day; write a day as YYYY-MM-DD, MM/DD/YYYY"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "01/01/1970"},
         2,
         "--due 01/01/1970 cannot be stored: the schedule keeps two-digit years"},
        {{"schedule", "set", "1", "--text", "\x1B[31mred", "--every", "7", "--due", "today"},
         2,
         "--text \"\\x1B[31mred\": the control character U+001B cannot be typed"},
        {{"schedule", "done", "26"}, 2, "slot \"26\" does not exist"},
        {{"schedule", "done", "1", "--date", "someday"},
         2,
         "--date \"someday\" is not a day; write a day as YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, MM/DD "
         "(the latest such day up to today), today, tomorrow, yesterday, +N or -N (days from "
         "today)"},
        {{"schedule", "done", "2"}, 1, "Slot 2 of KV.DAT holds no task with a due date"},
        {{"upcoming", "--days", "0"}, 2, "--days takes days from 1 to 36600, not '0'"},
        {{"upcoming", "--days", "many"}, 2, "--days"},
        {{"remind", "--raw", "--json"}, 2, "cannot be given together"},
        {{"schedule", "show", "--wait", "-1"}, 2, "--wait"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7"}, 2, "--due is required"},
        {{"schedule", "clear", "26"}, 2, "slot \"26\" does not exist"},
        {{"schedule", "show", "--date", "2026-02-29"}, 2, "--date \"2026-02-29\" is not a real"},
        {{"remind", "--date", "03.01"}, 2, "--date \"03.01\" is not a day"},
        {{"remind", "--date", "02/30"}, 2, "--date \"02/30\" is not a real calendar date"},
        {{"schedule", "import", "bad-schedule.txt"},
         1,
         "bad-schedule.txt:line 3: slot 26 does not exist"},
        {{"schedule", "import", "no-such-file.txt"}, 1, "cannot read no-such-file.txt"},
        {{"load", "dump.txt"}, 1, "KV.DAT already exists"},
        {{"schedule"}, 2, "kvdb schedule: a command is required: show, set"},
        {{"frobnicate"}, 2, "kvdb: unknown command 'frobnicate'; see kvdb --help\n"},
        {{"remnid"}, 2, "kvdb: unknown command 'remnid' (did you mean 'remind'?)"},
        {{"schedule", "shwo"}, 2, "kvdb schedule: unknown command 'shwo' (did you mean 'show'?)"},
        {{"--frob"}, 2, "kvdb: unknown option '--frob'"},
        {{"remind", "--rwa"}, 2, "kvdb remind: unknown option '--rwa' (did you mean '--raw'?)"},
        {{"schedule", "show", "--jsno"},
         2,
         "kvdb schedule show: unknown option '--jsno' (did you mean '--json'?)"},
        {{"schedule", "import", "empty.txt"}, 1, "empty.txt sets no slot"},
        {{"schedule", "import", "-"}, 1, "standard input sets no slot"},
        {{"schedule", "import", "."}, 1, ". is a directory"},
        {{"run", "."}, 1, ". is a directory"},
        {{"load", "utf8-dump.txt", "NEW.DAT"}, 1, "utf8-dump.txt:line 2: the byte \\xC3"},
        {{"create", "abcdefghijklmnopqrstuvwxyz12345.DAT"},
         1,
         "the file name abcdefghijklmnopqrstuvwxyz12345.DAT is 35 characters long"},
        {{"create", "x "}, 1, "the file name \"x \" ends with a space"},
    };
    // Every case runs against the same KV.DAT, and its bytes must match the snapshot after each
    // one, including the cases that get as far as opening the file.
    for (const auto& c : cases) {
        const ProgramResult result = kvdb(c.arguments);
        // Messages name the case by its first argument and, when there is one, its second.
        const std::string named =
            c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_EQ(result.exit_status, c.exit_status) << named << ": " << result.errors;
        EXPECT_TRUE(contains(result.errors, c.message)) << named << ": " << result.errors;
        EXPECT_EQ(bytes_of("KV.DAT"), before) << named;
    }
}

// Every command that opens FILE, with arguments that would otherwise work.
const std::vector<std::vector<std::string>> COMMANDS_ON_FILE = {
    {"schedule", "show"},
    {"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "01/01/26"},
    {"schedule", "clear", "1"},
    {"schedule", "export"},
    {"schedule", "import", "schedule.txt"},
    {"remind", "--date", "2026-03-01"},
    {"dump"},
    {"check"},
};

// Each command must exit 1, name the missing file and not create it; schedule.txt is written first
// so that import fails on the database and not on its input.
TEST_F(KvdbTest, AMissingDatabaseIsNamedAndNotCreated) {
    write("schedule.txt", "    1  \"Task\"  7  01/01/26\n");
    for (const auto& arguments : COMMANDS_ON_FILE) {
        const ProgramResult result = kvdb(arguments);
        EXPECT_EQ(result.exit_status, 1) << arguments[0] << " " << arguments[1];
        EXPECT_TRUE(
            contains(result.errors, "KV.DAT does not exist; create it with: kvdb create KV.DAT"))
            << result.errors;
        EXPECT_FALSE(exists("KV.DAT")) << arguments[0];
    }
}

TEST_F(KvdbTest, APlainTextFileIsNotTakenForADatabase) {
    write("schedule.txt", "    1  \"Task\"  7  01/01/26\n");
    // A text file under the database's name: every command must refuse it with error code 0057 and
    // leave its bytes untouched.
    write("KV.DAT", "1 Replace furnace filter 090 010526\n");
    for (const auto& arguments : COMMANDS_ON_FILE) {
        const ProgramResult result = kvdb(arguments);
        EXPECT_EQ(result.exit_status, 1) << arguments[0];
        EXPECT_TRUE(
            contains(result.errors, "KV.DAT is not a maintenance database (error code 0057)"))
            << result.errors;
        EXPECT_EQ(bytes_of("KV.DAT"), "1 Replace furnace filter 090 010526\n") << arguments[0];
    }
}

TEST_F(KvdbTest, ADatabaseInAnotherDirectory) {
    fs::create_directory(dir() / "house");
    kvdb_ok({"create", "house/KV.DAT"});
    write("schedule.txt", "    2  \"Test smoke detectors\"  180  03/15/26\n");
    kvdb_ok({"schedule", "import", "schedule.txt", "house/KV.DAT"});
    EXPECT_TRUE(contains(kvdb_ok({"schedule", "export", "house/KV.DAT"}).output,
                         "    2  \"Test smoke detectors     \"    180  03/15/26  00/00/00\n"));
    write("backup.txt", kvdb_ok({"dump", "house/KV.DAT"}).output);
    kvdb_ok({"load", "backup.txt", "house/COPY.DAT"});
    EXPECT_EQ(bytes_of("house/COPY.DAT").empty(), false);
    EXPECT_EQ(without_identity(kvdb_ok({"dump", "house/COPY.DAT"}).output),
              without_identity(bytes_of("backup.txt")));

    // The directory part is not counted: only the 31-character name after "house/" is reported as
    // too long.
    const std::string long_name = "house/" + std::string(31, 'n');
    const ProgramResult too_long = kvdb({"schedule", "show", long_name});
    EXPECT_EQ(too_long.exit_status, 1);
    EXPECT_TRUE(contains(too_long.errors, "is 31 characters long")) << too_long.errors;
}

TEST_F(KvdbTest, CheckAndDumpNameRecordsTheRoutineRejects) {
    const std::string key = std::string(50, 'k');
    // Each case gives a label, the raw row's key, its stated length and body, a part of check's
    // message, and a part of dump's message.
    const struct {
        std::string what;
        std::string key;
        long length;
        std::string body;
        std::string check_message;
        std::string dump_message;  // "" when dump reads the record
    } cases[] = {
        {"shorter than key and tag", key, 51, "\x01",
         "it is 51 bytes long, shorter than key and tag", "error code 0052"},
        {"under the reserved key", std::string(50, '\xFF'), 52, std::string(2, '\0'),
         "reserved key", "reserved key"},
        {"tag above 9999", key, 52, "\x27\x10", "its tag is 10000", ""},
        {"breaking the definition", key, 40, "", "its length is 40", "error code 0011"},
    };
    for (const auto& c : cases) {
        const std::string file = "BAD.DAT";
        // Each case starts from a new BAD.DAT that holds only the identity record and an empty
        // schedule, and check must pass on it before the bad row is added.
        fs::remove(dir() / file);
        kvdb_ok({"create", file});
        store(file, SETUP_KEY, schedule_record({}));
        EXPECT_EQ(kvdb_ok({"check", file}).exit_status, 0);
        insert_raw_row(dir() / file, c.key, c.length, c.body);
        // These are the bytes after the raw insert; neither check nor dump may change them.
        const std::string before = bytes_of(file);

        // Three records are counted and one is rejected: the schedule, the identity record, and
        // the raw row, which is the one rejected.
        const ProgramResult check = kvdb({"check", file});
        EXPECT_EQ(check.exit_status, 1) << c.what;
        EXPECT_TRUE(contains(check.errors, c.check_message)) << c.what << ": " << check.errors;
        // The schedule, the identity record and the bad row.
        EXPECT_TRUE(
            contains(check.output, "stored records: 3; rejected by the database routine: 1"))
            << c.what << ": " << check.output;

        const ProgramResult dump = kvdb({"dump", file});
        // When dump cannot read a record it must exit 1 and print nothing at all, not a partial
        // dump.
        if (c.dump_message.empty()) {
            EXPECT_EQ(dump.exit_status, 0) << c.what << ": " << dump.errors;
        } else {
            EXPECT_EQ(dump.exit_status, 1) << c.what;
            EXPECT_TRUE(contains(dump.errors, c.dump_message)) << c.what << ": " << dump.errors;
            EXPECT_EQ(dump.output, "") << c.what << ": nothing half-written";
        }
        EXPECT_EQ(bytes_of(file), before) << c.what;
    }
}

// The check only looks: a record that another program holds locked is read and checked like
// any other, and the other program keeps its lock.
TEST_F(KvdbTest, CheckReadsARecordAnotherProgramHoldsLocked) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY, schedule_record({}));
    store("KV.DAT", "NOTES", "a note");
    // Another program reads the schedule record and so holds it locked.
    ProgramSession holder({project_program("kvdb"), "run"}, dir());
    ASSERT_TRUE(holder.started());
    // IOOF then IOGR of the schedule record, so the holder reads the record and holds it locked.
    // Both answers must arrive with a status of spaces before check runs.
    ASSERT_TRUE(holder.send("IOOF\nIOGR key=\"" + hex_escaped(SETUP_KEY) + "\"\n"));
    for (int answer = 0; answer < 2; ++answer) {
        const std::optional<std::string> line = holder.next_line(std::chrono::seconds(10));
        ASSERT_TRUE(line.has_value());
        ASSERT_TRUE(contains(*line, "status=\"    \"")) << *line;
    }

    // check must read all three records despite the lock and report the file in good order.
    const ProgramResult check = kvdb({"check"});
    EXPECT_EQ(check.exit_status, 0) << check.errors;
    // The schedule, the note and the identity record.
    EXPECT_TRUE(contains(check.output, "records read through the database routine: 3"))
        << check.output;
    EXPECT_TRUE(contains(check.output, "is in good order")) << check.output;

    // The holder still has the record: its next request goes on from it.
    ASSERT_TRUE(holder.send("IOCR data=\"changed\" len=7\n"));
    const std::optional<std::string> changed = holder.next_line(std::chrono::seconds(10));
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(contains(*changed, "status=\"    \"")) << *changed;
    holder.close_input();
    holder.wait();
}

// A schedule for the agenda: a weekly task, a one-off task falling on the same day as the
// weekly one (the lower slot wins that tie on the reminder), and a task past its horizon.
class KvdbAgendaTest : public KvdbTest {
  protected:
    void SetUp() override {
        // When the base SetUp skipped or failed, no database is made.
        KvdbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kvdb_ok({"create"});
        // Weekly repeats every 7 days from 03/01/26; One-off repeats every 0 days and is due
        // 03/08/26; Too old repeats every 7 days from 01/01/20.
        store("KV.DAT", SETUP_KEY,
              schedule_record({schedule_slot("Weekly", "007030126000000"),
                               schedule_slot("One-off", "000030826000000"),
                               schedule_slot("Too old", "007010120000000")}));
    }

    // The slot the reminder's own screen names on date, through remind --json.
    std::optional<int> reminder_slot(const std::string& date) {
        // remind --json gives a null task when the reminder names no slot, and that becomes
        // nullopt here.
        const auto report =
            nlohmann::json::parse(kvdb_ok({"remind", "--json", "--date", date}).output);
        if (report["task"].is_null()) return std::nullopt;
        return report["task"]["slot"].get<int>();
    }
};

TEST_F(KvdbAgendaTest, UpcomingListsEveryOccurrenceInDateOrderAndMarksTheReminders) {
    // From 2026-03-02 over 14 days, Weekly falls on 03/08 and 03/15 and One-off on 03/08; on the
    // shared day only slot 1 carries the mark. The window covers offsets 0 to days - 1: from 03/09
    // the next Weekly date is 6 days out, so it is listed with --days 7 but not with --days 6. Too
    // old never appears.
    const struct {
        std::string date;
        std::string days;
        std::vector<std::string> rows;  // date, slot, days, reminder as "03/08/2026 1 6 *"
    } cases[] = {
        {"2026-03-02", "14", {"03/08/2026 1 6 *", "03/08/2026 2 6 ", "03/15/2026 1 13 "}},
        {"2026-03-08", "1", {"03/08/2026 1 0 *", "03/08/2026 2 0 "}},
        {"2026-03-09", "7", {"03/15/2026 1 6 *"}},
        {"2026-03-09", "6", {}},  // the next occurrence lies just past the window
        {"03/01/26", "2", {"03/01/2026 1 0 *"}},
    };
    for (const auto& c : cases) {
        const auto report = nlohmann::json::parse(
            kvdb_ok({"upcoming", "--json", "--date", c.date, "--days", c.days}).output);
        std::vector<std::string> rows;
        int marked = 0;
        for (const auto& occurrence : report["occurrences"]) {
            const std::string iso = occurrence["date"];
            // The ISO date is rewritten as MM/DD/YYYY to match the table rows, so 2026-03-08
            // becomes 03/08/2026.
            rows.push_back(iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4) +
                           " " + std::to_string(occurrence["slot"].get<int>()) + " " +
                           std::to_string(occurrence["days"].get<int>()) + " " +
                           (occurrence["reminder"].get<bool>() ? "*" : ""));
            if (occurrence["reminder"].get<bool>()) {
                ++marked;
                // The occurrence marked as the reminder must be the slot that remind itself names
                // for that day.
                EXPECT_EQ(reminder_slot(c.date), occurrence["slot"].get<int>()) << c.date;
            }
        }
        EXPECT_EQ(rows, c.rows) << c.date << " for " << c.days << " days";
        EXPECT_LE(marked, 1);
        EXPECT_EQ(report["days"], std::stoi(c.days));

        // The table says the same, one row per occurrence.
        const std::string table = kvdb_ok({"upcoming", "--date", c.date, "--days", c.days}).output;
        for (const std::string& row : c.rows) {
            // Only each row's date is checked in the table output.
            EXPECT_TRUE(contains(table, row.substr(0, 10))) << table;
        }
    }
}

TEST_F(KvdbAgendaTest, ShowJsonGivesTheDocumentedFields) {
    const auto report = nlohmann::json::parse(
        kvdb_ok({"schedule", "show", "--json", "--date", "2026-03-02"}).output);
    EXPECT_EQ(report["file"], "KV.DAT");
    EXPECT_EQ(report["date"], "2026-03-02");
    // Without --all, only the three slots in use appear.
    ASSERT_EQ(report["slots"].size(), 3u);
    EXPECT_EQ(report["slots"][0], nlohmann::json::parse(R"({"slot": 1, "text": "Weekly", "every": 7,
                  "due": "2026-03-01", "next": "2026-03-08", "days": 6, "shown": true,
                  "reminder": true, "overdue_days": null, "overdue_since": null,
                  "last_done": null})"));
    // Too old has no next date and is not shown.
    EXPECT_EQ(report["slots"][2]["next"], nullptr);
    EXPECT_EQ(report["slots"][2]["shown"], false);
    const auto all = nlohmann::json::parse(
        kvdb_ok({"schedule", "show", "--json", "--all", "--date", "2026-03-02"}).output);
    ASSERT_EQ(all["slots"].size(), 25u);
    // With --all, slot 25 is empty and has a null due date.
    EXPECT_EQ(all["slots"][24]["due"], nullptr);
}

TEST_F(KvdbTest, CheckJsonReportsEveryOutcome) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY, schedule_record({}));
    const auto good = nlohmann::json::parse(kvdb_ok({"check", "--json"}).output);
    EXPECT_EQ(good["ok"], true);
    EXPECT_TRUE(good["problems"].empty());
    // Two records are read: the schedule and the identity record.
    EXPECT_EQ(good["checked"][1], "records read through the database routine: 2");

    const ProgramResult missing = kvdb({"check", "--json", "NONE.DAT"});
    EXPECT_EQ(missing.exit_status, 1);
    // A missing file still gets a JSON report on standard output, with exit status 1.
    const auto report = nlohmann::json::parse(missing.output);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["problems"][0],
              "NONE.DAT does not exist; create it with: kvdb create NONE.DAT");
}

TEST_F(KvdbAgendaTest, DoneMovesTheDueDateOrEmptiesTheSlot) {
    // Cases run in order on one database. Done on 03/05 makes Weekly next due 03/12, the done day
    // plus 7. Done on 03/20 makes it 03/27, again counted from the done day and not from the old
    // due date 03/12. Done on a one-off empties its slot, so the export has no line for slot 2.
    const struct {
        std::string slot;
        std::string date;
        std::string said;      // part of standard output
        std::string exported;  // the slot's line in the export afterwards ("" : no line)
    } cases[] = {
        {"1", "2026-03-05", "\"Weekly\" was done on 03/05/2026; next due 03/12/2026",
         "    1  \"Weekly                   \"      7  03/12/26  00/00/00\n"},
        {"1", "03/20/26", "next due 03/27/2026, every 7 days (the due date was 03/12/2026)",
         "    1  \"Weekly                   \"      7  03/27/26  00/00/00\n"},
        {"2", "2026-03-08", "\"One-off\" was done on 03/08/2026; it does not repeat", ""},
    };
    for (const auto& c : cases) {
        const ProgramResult done = kvdb_ok({"schedule", "done", c.slot, "--date", c.date});
        EXPECT_TRUE(contains(done.output, c.said)) << done.output;
        const std::string exported = kvdb_ok({"schedule", "export"}).output;
        if (c.exported.empty()) {
            // An emptied slot has no export line that starts with its number and an opening quote.
            EXPECT_FALSE(contains(exported, "    " + c.slot + "  \"")) << exported;
        } else {
            EXPECT_TRUE(contains(exported, c.exported)) << exported;
        }
    }
    // A task done long ago still lands before the horizon's end: the warning says so.
    const ProgramResult old = kvdb_ok({"schedule", "done", "3", "--date", "2020-02-01"});
    // Marking slot 3 done in 2020 still succeeds, and a warning on standard error says the
    // reminder will never show it.
    EXPECT_TRUE(contains(old.errors, "warning: the reminder will never show slot 3")) << old.errors;
}

// The export as a calendar application reads it: one event per task, its UID naming the slot
// and the database's identity (the record that create made, as kvdb dump shows it), an alarm,
// and the calendar's name.
TEST_F(KvdbAgendaTest, IcalendarExportReadsBackWithLibical) {
    const std::string dumped = kvdb_ok({"dump"}).output;
    // The identity is the 32 bytes after data=" of the identity record in the dump; each event's
    // UID uses it as it stands.
    const std::string identity_key =
        "key=\"~KVDB           IDENTITY" + std::string(26, ' ') + "\" tag=0 data=\"";
    const std::size_t at = dumped.find(identity_key);
    ASSERT_NE(at, std::string::npos) << dumped;
    const std::string identity = dumped.substr(at + identity_key.size(), 32);

    const std::string text =
        kvdb_ok({"schedule", "export", "--ical", "--alarm-before", "2", "--name", "Home"}).output;
    // icalparser_parse_string returns null when the text does not parse as a calendar.
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    ASSERT_NE(calendar, nullptr) << text;
    // The calendar's first X- property carries the --name value.
    EXPECT_STREQ(icalproperty_get_x(icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY)),
                 "Home");
    std::vector<std::string> found;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         event != nullptr;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        std::string rule = "none";
        // Only repeating tasks have an RRULE; the one-off task gets "none".
        if (icalproperty* property = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype recurrence = icalproperty_get_rrule(property);
            rule = std::to_string(recurrence.interval) + " until " +
                   icaltime_as_ical_string(recurrence.until);
        }
        // Each event's first alarm supplies its trigger duration, or "no alarm" when the event has
        // none.
        icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
        const std::string trigger =
            alarm ? icaldurationtype_as_ical_string(
                        icalproperty_get_trigger(
                            icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))
                            .duration)
                  : "no alarm";
        // Each event becomes one line of UID, summary, start date, rule and trigger, all copied
        // into std::string before the calendar is freed.
        found.push_back(std::string(icalcomponent_get_uid(event)) + " " +
                        icalcomponent_get_summary(event) + " " +
                        icaltime_as_ical_string(icalcomponent_get_dtstart(event)) + " " + rule +
                        " " + trigger);
    }
    // Frees the whole parsed tree, its events included; nothing from it is used after this point.
    icalcomponent_free(calendar);
    // Weekly repeats every 7 days from 2026-03-01 until 2031-03-01, Too old from 2020-01-01 until
    // 2024-12-31, and One-off has no rule. All three events carry the same alarm, set by
    // --alarm-before 2.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "slot-1." + identity + ".kvdb Weekly 20260301 7 until 20310301 -P1DT15H",
                         "slot-2." + identity + ".kvdb One-off 20260308 none -P1DT15H",
                         "slot-3." + identity + ".kvdb Too old 20200101 7 until 20241231 -P1DT15H",
                     }));
}

TEST_F(KvdbAgendaTest, RemindShowsUtf8OnAnyTerminalAndInPipesAndRawBytesWhenAsked) {
    const std::string kvdb_path = project_program("kvdb");
    const auto on_terminal = [&](const std::string& locale, const std::string& options) {
        // script -qec runs kvdb on a pseudo-terminal and relays what it writes, putting its own
        // typescript into /dev/null, so kvdb's output goes to a terminal.
        return run_program({"script", "-qec",
                            "env LC_ALL=" + locale + " " + kvdb_path +
                                " remind --date 2026-03-02 " + options,
                            "/dev/null"},
                           dir())
            .output;
    };
    // Both a UTF-8 locale and the plain C locale must get UTF-8 box drawing, and --raw must give
    // code page 437 bytes in both.
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const std::string shown = on_terminal(locale, "");
        EXPECT_TRUE(contains(shown, "\xE2\x95\x94")) << shown;  // ╔ as UTF-8
        EXPECT_FALSE(contains(shown, "\xC9\xCD")) << shown;
        EXPECT_TRUE(contains(on_terminal(locale, "--raw"), "\xC9\xCD"));  // ╔═ as code page 437
    }
    // A control byte of a task text never reaches a terminal as it is; --raw asks for it.
    kvdb_ok(
        {"schedule", "set", "4", "--text", "\\x1B[2Jwipe", "--every", "0", "--due", "03/03/26"});
    // The set above passes a backslash and "x1B" as text, and the byte 0x1B is stored, as --raw
    // shows. On a terminal that byte appears as ← (E2 86 90 in UTF-8) and never raw.
    EXPECT_TRUE(contains(on_terminal("C", ""), "\xE2\x86\x90[2Jwipe"));  // ← for 0x1B
    EXPECT_FALSE(contains(on_terminal("C", ""), "\x1B"));
    EXPECT_TRUE(contains(on_terminal("C", "--raw"), "\x1B[2Jwipe"));
    // Piped, it is the same UTF-8 rows with LF line ends; --raw is kvautorm's bytes, as
    // RemindGivesUtf8RowsAndRawGivesKvautormsBytes checks for every day.
    const std::string piped = kvdb_ok({"remind", "--date", "2026-03-02"}).output;
    std::string shown = on_terminal("C", "");
    std::erase(shown, '\r');  // the terminal's own line discipline writes CR LF for LF
    // Apart from the CRs the terminal adds, piped output and terminal output are the same bytes.
    EXPECT_EQ(piped, shown);
    EXPECT_FALSE(contains(piped, "\r"));
    EXPECT_EQ(kvdb_ok({"remind", "--raw", "--date", "2026-03-02"}).output,
              kvautorm_on("2026-03-02").output);
}

// Holds the schedule record locked from another process until release() or hold_for runs out.
class ScheduleLockHolder {
  public:
    ScheduleLockHolder(const fs::path& file, std::chrono::milliseconds hold_for) {
        int locked[2];
        // Two pipes: locked carries the child's one-byte report, and release_ wakes the child when
        // release() runs. Both exist before fork, so both processes hold both.
        if (pipe(locked) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe");
        holder_ = fork();
        if (holder_ == 0) {
            // In the child, the file is opened and the schedule record read by key; that read
            // leaves the record locked while the child waits below.
            auto handler = storage::make_indexed_file();
            storage::RecordArea area;
            std::copy(SETUP_KEY.begin(), SETUP_KEY.end(), area.bytes.begin());
            const bool held = handler->open(file.string()).is_success() &&
                              handler->read_by_key(area).is_success();
            // 'y' only when both the open and the read succeed.
            const char report = held ? 'y' : 'n';
            (void)!::write(locked[1], &report, 1);
            // The child waits until a byte arrives on the release pipe or hold_for elapses,
            // whichever comes first, and then exits.
            pollfd released{release_[0], POLLIN, 0};
            ::poll(&released, 1, static_cast<int>(hold_for.count()));
            // _exit skips the test framework's exit handlers in the forked copy, so only the
            // parent reports results.
            _exit(0);
        }
        char report = 0;
        // The parent blocks until the child reports, so the constructor returns only after the
        // lock is taken or has failed; a missing or 'n' report leaves held_ false.
        held_ = ::read(locked[0], &report, 1) == 1 && report == 'y';
        ::close(locked[0]);
        ::close(locked[1]);
    }
    ~ScheduleLockHolder() {
        release();
        ::close(release_[0]);
        ::close(release_[1]);
    }
    void release() {
        // There is nothing to do once the child has been reaped, so release() and the destructor
        // may both run.
        if (holder_ <= 0) return;
        (void)!::write(release_[1], "x", 1);
        // After the wake-up byte, waitpid waits for the child to exit, so its lock is gone by the
        // time release() returns.
        waitpid(holder_, nullptr, 0);
        holder_ = 0;
    }
    bool held() const { return held_; }

  private:
    // release_[0] is the end the child waits on, and release_[1] the end the parent writes to.
    int release_[2] = {-1, -1};
    pid_t holder_ = 0;
    bool held_ = false;
};

// Commands that only look take no record locks: a record another program holds locked is
// shown as stored, at once. Commands that change the schedule wait for it: the routine's own
// bounded wait on every request, then kvdb's --wait, saying so; a lock that outlasts both ends
// with a message naming the cause, and nothing changed.
TEST_F(KvdbAgendaTest, LookingIgnoresRecordLocksAndChangingWaitsForThem) {
    const std::string before = bytes_of("KV.DAT");
    {
        // The lock is held for 60 seconds, longer than any wait in this block; leaving the block
        // releases it.
        ScheduleLockHolder holder(dir() / "KV.DAT", std::chrono::seconds(60));
        ASSERT_TRUE(holder.held());
        // Each looking command must succeed with nothing on standard error, lock or not, even with
        // --wait 0.
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"schedule", "show", "--wait", "0"},
                                                   {"upcoming", "--wait", "0"},
                                                   {"schedule", "export", "--wait", "0"},
                                                   {"dump"},
                                                   {"check"}}) {
            const ProgramResult result = kvdb(command);
            EXPECT_EQ(result.exit_status, 0) << command[0] << ": " << result.errors;
            EXPECT_TRUE(result.errors.empty()) << result.errors;
        }
        // remind shows the schedule that kvautorm, kept out by the lock, cannot show.
        const ProgramResult remind = kvdb({"remind", "--raw", "--date", "2026-03-02"});
        EXPECT_EQ(remind.exit_status, 0) << remind.errors;
        EXPECT_TRUE(contains(remind.output, "Weekly")) << remind.output;
        const ProgramResult kvautorm = kvautorm_on("2026-03-02");
        // kvautorm, reading through the routine, runs into the lock and shows status CRER.
        EXPECT_TRUE(contains(kvautorm.output, " STATUS-CD-INFC = CRER")) << kvautorm.output;

        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"schedule", "set", "4", "--text", "New", "--every", "7", "--due", "today",
                  "--wait", "3"},
                 {"schedule", "done", "1", "--wait", "3"}}) {
            // Each change announces a wait of up to 3 seconds, then gives up with exit 1 and the
            // try-again message.
            const ProgramResult result = kvdb(command);
            EXPECT_EQ(result.exit_status, 1) << command[0] << " " << command[1];
            EXPECT_TRUE(contains(result.errors,
                                 "another program has the record locked; waiting up to 3 seconds"))
                << result.errors;
            EXPECT_TRUE(contains(result.errors, "another program has the record locked: try again"))
                << result.errors;
        }
    }
    // Once the holder is gone, the file must be byte for byte as it was before the block.
    EXPECT_EQ(bytes_of("KV.DAT"), before);

    // A 300 ms hold is waited out by the routine's own wait, and nothing is said. A 3000 ms hold
    // outlasts that wait, so kvdb announces its own 10-second wait and then succeeds.
    for (const auto& [hold, announced] : {std::pair{std::chrono::milliseconds(300), false},
                                          {std::chrono::milliseconds(3000), true}}) {
        // Released while the command waits: it goes on and succeeds; a short hold is waited
        // out by the routine without a word.
        ScheduleLockHolder holder(dir() / "KV.DAT", hold);
        ASSERT_TRUE(holder.held());
        // --replace is given because the second round sets slot 4 again after the first round
        // filled it.
        const ProgramResult result = kvdb({"schedule", "set", "4", "--text", "New", "--every", "7",
                                           "--due", "today", "--wait", "10", "--replace"});
        EXPECT_EQ(result.exit_status, 0) << result.errors;
        EXPECT_EQ(contains(result.errors, "waiting up to 10 seconds"), announced)
            << "held for " << hold.count() << " ms: " << result.errors;
    }
}

// Two processes mark tasks done at the same time, over and over, all on the same day: every
// command succeeds, and every completion is kept under a key of its own.
TEST_F(KvdbTest, CompletionsRecordedAtTheSameTimeAreAllKept) {
    kvdb_ok({"create"});
    kvdb_ok({"schedule", "set", "1", "--text", "Filter", "--every", "30", "--due", "2026-01-01"});
    kvdb_ok({"schedule", "set", "2", "--text", "Descale", "--every", "7", "--due", "2026-01-01"});
    constexpr int ROUNDS = 15;
    // $0 is kvdb and $1 the slot. Each loop marks its slot done 15 times on 2026-01-02, waiting up
    // to 60 seconds for locks, and exits 1 on the first failure.
    const std::string loop = "i=0; while [ $i -lt " + std::to_string(ROUNDS) +
                             " ]; do \"$0\" schedule done \"$1\" --date 2026-01-02 --wait 60 "
                             ">/dev/null || exit 1; i=$((i + 1)); done";
    // Both loops run at once, so their commands contend for the same schedule record.
    ProgramSession first({"sh", "-c", loop, project_program("kvdb"), "1"}, dir());
    ProgramSession second({"sh", "-c", loop, project_program("kvdb"), "2"}, dir());
    ASSERT_TRUE(first.started() && second.started());
    const int first_status = first.wait();
    const int second_status = second.wait();
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first.errors();
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second.errors();
    for (const char* slot : {"1", "2"}) {
        const auto history =
            nlohmann::json::parse(kvdb_ok({"schedule", "history", slot, "--json"}).output);
        // Each slot must hold 15 history entries, one per completion, even though all of them
        // carry the same date.
        EXPECT_EQ(history["history"].size(), static_cast<std::size_t>(ROUNDS)) << "slot " << slot;
    }
}

TEST_F(KvdbTest, EditsFromStandardInputAndTypedTexts) {
    kvdb_ok({"create"});
    // "-" makes import read the schedule from standard input.
    const ProgramResult imported =
        kvdb({"schedule", "import", "-"}, "    3  \"Clean gutters\"  365  10/10/26\n");
    EXPECT_EQ(imported.exit_status, 0) << imported.errors;
    EXPECT_TRUE(contains(imported.output, "Stored the schedule of standard input in KV.DAT: 1 of"))
        << imported.output;
    // --allow-empty accepts input that sets no slot, and this import empties slot 3, which the
    // import before it filled.
    const ProgramResult emptied = kvdb({"schedule", "import", "--allow-empty", "-"}, "# none\n");
    EXPECT_EQ(emptied.exit_status, 0) << emptied.errors;
    EXPECT_TRUE(contains(emptied.output, "0 of 25 slots filled, 1 emptied")) << emptied.output;

    // e + combining acute accent is stored as the one byte of é (0x82).
    const ProgramResult set = kvdb_ok(
        {"schedule", "set", "1", "--text", "Cafe\xCC\x81", "--every", "7", "--due", "03/02/2026"});
    EXPECT_TRUE(
        contains(set.output, "Slot 1 of KV.DAT: \"Caf\xC3\xA9\", every 7 days from 03/02/2026"))
        << set.output;
    EXPECT_TRUE(contains(kvdb_ok({"dump"}).output, "data=\"Caf\\x82    ")) << "stored as 0x82";

    // --every 0 with a due date of -1, a day before today, draws a warning that the slot will
    // never be shown, yet the command exits 0.
    const ProgramResult never =
        kvdb_ok({"schedule", "set", "2", "--text", "Once", "--every", "0", "--due", "-1"});
    EXPECT_TRUE(
        contains(never.errors, "warning: the reminder will never show slot 2: it does not repeat"))
        << never.errors;

    const std::string dump = kvdb_ok({"dump"}).output;
    // "-" makes load read the dump from standard input.
    const ProgramResult loaded = kvdb({"load", "-", "COPY.DAT"}, dump);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.errors;
    EXPECT_EQ(without_identity(kvdb_ok({"dump", "COPY.DAT"}).output), without_identity(dump));

    // "-" makes run read its requests from standard input.
    const ProgramResult ran = kvdb(
        {"run", "-"}, "IOGR file=\"KV.DAT\" key=\"" + hex_escaped(SETUP_KEY) + "\" len=1000\n");
    EXPECT_EQ(ran.exit_status, 0) << ran.errors;
    EXPECT_TRUE(contains(ran.output, "status=\"    \"")) << ran.output;
}

TEST_F(KvdbTest, UnreadableRunInputIsAnErrorWithItsLine) {
    // Each command runs through sh -c with $0 bound to kvdb, so a case can redirect standard
    // input, for instance from a directory; the 70000-byte line exceeds the 65536-byte limit.
    const struct {
        std::vector<std::string> command;  // run through sh -c, $0 being kvdb
        std::string input;
        int exit_status;
        std::string message;
    } cases[] = {
        {{"exec \"$0\" run < ."}, "", 1, "kvdb run: standard input is a directory"},
        {{"exec \"$0\" run ."}, "", 1, "kvdb run: . is a directory"},
        {{"exec \"$0\" run"},
         "# fine\n" + std::string(70000, 'x') + "\n",
         2,
         "kvdb run: line 2 is longer than 65536 bytes"},
        {{"exec \"$0\" run -"}, "\nIOGR nosuch=1\n", 2, "kvdb run: line 2"},
    };
    for (const auto& c : cases) {
        const ProgramResult result =
            run_program({"sh", "-c", c.command[0], project_program("kvdb")}, dir(), c.input);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.command[0];
        EXPECT_TRUE(contains(result.errors, c.message)) << c.command[0] << ": " << result.errors;
    }
}

TEST_F(KvdbTest, ADanglingLinkGetsOneMessageFromEveryCommand) {
    // KV.DAT points at NOWHERE.DAT, which does not exist.
    fs::create_symlink("NOWHERE.DAT", dir() / "KV.DAT");
    write("dump.txt", "# kvdb dump 1\n");
    const std::string dangling =
        "KV.DAT is a symbolic link to NOWHERE.DAT, which does not exist; point the link at a "
        "database, or remove it";
    for (const std::vector<std::string>& command : {std::vector<std::string>{"schedule", "show"},
                                                    {"create"},
                                                    {"load", "dump.txt"},
                                                    {"remind", "--date", "2026-03-01"},
                                                    {"check"}}) {
        const ProgramResult result = kvdb(command);
        EXPECT_EQ(result.exit_status, 1) << command[0];
        EXPECT_TRUE(contains(result.errors, dangling)) << command[0] << ": " << result.errors;
    }
    // Not even create or load may make the link's target.
    EXPECT_FALSE(exists("NOWHERE.DAT"));
}

// Whether text holds a byte that a terminal would act on: a control byte other than the "\n"
// ending a line, a C1 control (U+0080..U+009F) in UTF-8, or a byte that is not valid UTF-8.
bool acts_on_a_terminal(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            // Below 0x80, every control byte except '\n' counts, and so does DEL; a tab counts
            // too.
            if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return true;
            ++at;
            continue;
        }
        // The lead byte gives the sequence length. Leads 0x80 to 0xC1 give 0, which covers stray
        // continuation bytes and the leads of overlong two-byte forms.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || at + length > text.size()) return true;
        // 0x7F >> length keeps the lead's payload bits: 5 for a two-byte lead, 4 for three, 3 for
        // four.
        char32_t value = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return true;
            value = (value << 6) | (next & 0x3F);
        }
        // For example, C2 9B gives 0xC2 & 0x1F = 0x02, then (0x02 << 6) | (0x9B & 0x3F) = 0x9B,
        // which is at most 0x9F and so a C1 control. Two-byte values here start at 0x80, so this
        // one test covers them.
        if (value <= 0x9F || (length == 3 && value < 0x800) || (length == 4 && value < 0x10000)) {
            return true;  // a C1 control, or an overlong form
        }
        at += length;
    }
    return false;
}

TEST_F(KvdbTest, NamesAndArgumentsReachTheTerminalEscaped) {
    // The link's target name holds an escape sequence and a bell, and the message naming the
    // target must show them escaped.
    fs::create_symlink("\x1B[2J\x07GONE.DAT", dir() / "LINK.DAT");
    // Names with a hex digit after \x9B are split into two literals, because a \x escape takes
    // every hex digit that follows it; as one literal, "\x9B2J" would not be the byte 0x9B
    // followed by "2J".
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string shown;  // part of standard output or standard error
    } cases[] = {
        {{"create", "\x1B]0;PWNED\x07.DAT"},
         "",
         R"(Created an empty maintenance database: \x1B]0;PWNED\x07.DAT)"},
        {{"schedule", "show", "NO\x1B[2J.DAT"},
         "",
         R"(NO\x1B[2J.DAT does not exist; create it with: kvdb create NO\x1B[2J.DAT)"},
        {{"schedule", "show", "LINK.DAT"},
         "",
         R"(LINK.DAT is a symbolic link to \x1B[2J\x07GONE.DAT, which does not exist)"},
        {{"check",
          "c1\x9B"
          "2J.DAT"},
         "",
         R"(c1\x9B2J.DAT does not exist)"},
        {{"dump",
          "c1\xC2\x9B"
          "2J.DAT"},
         "",
         R"(c1\xC2\x9B2J.DAT does not exist)"},
        {{"schedule", "import", "in\x1B[2J.txt"}, "", R"(cannot read in\x1B[2J.txt: )"},
        {{"\x1B[2Jfrobnicate"}, "", R"(kvdb: unknown command '\x1B[2Jfrobnicate')"},
        {{"schedule", "show", "KV.DAT", "\x07more"}, "", R"(\x07more)"},
        {{"upcoming", "--days", "\x1B[2J"},
         "",
         R"(--days takes days from 1 to 36600, not '\x1B[2J')"},
        {{"remind", "--date", "\x1B]0;X\x07"}, "", R"("\x1B]0;X\x07" is not a day)"},
        {{"schedule", "set", "1", "--text", "x", "--every",
          "\x9B"
          "2J",
          "--due", "+1"},
         "",
         R"(--every "\x9B2J")"},
        {{"run"}, "IOGR \x1B[2J=\"x\n", R"(line 1: \x1B[2J=: the closing double quote)"},
        // Printable UTF-8 stays as it is.
        {{"create", "D\xC3\xA9tartrage.DAT"},
         "",
         "Created an empty maintenance database: D\xC3\xA9tartrage.DAT"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = kvdb(c.arguments, c.input);
        const std::string said = result.output + result.errors;
        // Standard output and standard error together must hold nothing a terminal would act on,
        // and they must show the escaped form that the case gives.
        EXPECT_FALSE(acts_on_a_terminal(said)) << c.shown << ": " << said;
        EXPECT_TRUE(contains(said, c.shown)) << c.shown << ": " << said;
    }
}

TEST_F(KvdbTest, AReadOnlyDirectoryIsNamedAsSuch) {
    // The check relies on write permission being enforced, and it is not enforced for root.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory anyway";
    fs::create_directory(dir() / "shelf");
    kvdb_ok({"create", "shelf/KV.DAT"});
    fs::permissions(dir() / "shelf", fs::perms::owner_write, fs::perm_options::remove);
    const ProgramResult result = kvdb({"schedule", "show", "shelf/KV.DAT"});
    // Write permission is restored right after the run and before any expectation, so the
    // directory is writable again for whatever follows.
    fs::permissions(dir() / "shelf", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(contains(result.errors,
                         "the directory of shelf/KV.DAT is read-only, and the "
                         "database needs to create its side files there"))
        << result.errors;
}

}  // namespace
}  // namespace kv::tests
