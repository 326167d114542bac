// kvdb as a whole process, in scratch directories: the schedule commands, the reminder preview
// against kvautorm itself, dump and load, check, and what every command does with bad input
// (the message, the exit status, and a database left byte for byte as it was).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faked_clock.h"
#include "tests/program_runner.h"

namespace kv::tests {
namespace {

namespace fs = std::filesystem;

const std::string SETUP_KEY = std::string(16, ' ') + "SETUP" + std::string(29, ' ');
const std::string EMPTY_SLOT = std::string(25, ' ') + "000000000000000";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every byte as \xHH: a string value of a request script.
std::string hex_escaped(const std::string& bytes) {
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

std::string schedule_slot(std::string text, const std::string& every_due_next) {
    text.resize(25, ' ');
    return text + every_due_next;
}

std::string schedule_record(const std::vector<std::string>& slots) {
    std::string record;
    for (const std::string& slot : slots) record += slot;
    while (record.size() < 1000) record += EMPTY_SLOT;
    return record;
}

// A row written past the file's CHECK constraints, as a program that writes the file directly
// could; length is the stated record length.
void insert_raw_row(const fs::path& file, const std::string& key, long length,
                    const std::string& body) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO kv_record VALUES (?1, ?2, ?3)", -1, &insert, nullptr),
        SQLITE_OK);
    sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, length);
    sqlite3_bind_blob(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

class KvdbTest : public ::testing::Test {
  protected:
    ProgramResult kvdb(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), project_program("kvdb"));
        return run_program(arguments, dir(), input);
    }

    ProgramResult kvdb_ok(const std::vector<std::string>& arguments) {
        ProgramResult result = kvdb(arguments);
        EXPECT_EQ(result.exit_status, 0) << arguments[0] << ": " << result.errors;
        return result;
    }

    // Stores a record through the routine with `kvdb run`.
    void store(const std::string& file, const std::string& key, const std::string& data,
               int tag = 0) {
        const std::string script = "IOAR file=\"" + file + "\" key=\"" + hex_escaped(key) +
                                   "\" tag=" + std::to_string(tag) +
                                   " len=" + std::to_string(data.size()) + " data=\"" +
                                   hex_escaped(data) + "\"\n";
        const ProgramResult result = kvdb({"run"}, script);
        ASSERT_EQ(result.exit_status, 0) << result.errors;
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
    EXPECT_EQ(result.output, std::string("kvdb ") + KV_PROJECT_VERSION + "\n");
}

TEST_F(KvdbTest, SetShowAndClearOneSlot) {
    kvdb_ok({"create"});
    const ProgramResult first = kvdb_ok(
        {"schedule", "set", "3", "--text", "Öl wechseln ½", "--every", "7", "--due", "02/28/26"});
    EXPECT_TRUE(contains(first.output, "the schedule record was created")) << first.output;
    kvdb_ok({"schedule", "set", "1", "--text", "Replace furnace filter", "--every", "090", "--due",
             "01/05/26"});

    const std::string exported = kvdb_ok({"schedule", "export"}).output;
    EXPECT_TRUE(
        contains(exported, "    1  \"Replace furnace filter   \"     90  01/05/26  00/00/00\n"))
        << exported;
    EXPECT_TRUE(
        contains(exported, "    3  \"Öl wechseln ½            \"      7  02/28/26  00/00/00\n"))
        << exported;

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
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 25) << "title, heading, 25 slots";
}

TEST_F(KvdbTest, RemindGivesKvautormsBytes) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY,
          schedule_record({schedule_slot("Replace furnace filter", "090010526000000"),
                           schedule_slot("Test smoke detectors", "180031526000000"),
                           schedule_slot("Clean gutters", "365101026000000")}));
    for (const std::string date : {"2026-01-05", "2026-03-14", "2026-03-15", "2027-02-01"}) {
        const ProgramResult expected = kvautorm_on(date);
        const ProgramResult result = kvdb({"remind", "--date", date});
        EXPECT_EQ(result.exit_status, 0) << result.errors;
        EXPECT_EQ(result.output, expected.output) << date;

        // The UTF-8 form is kvautorm's screen cut into 80-column rows and converted.
        const ProgramResult converted =
            run_program({"sh", "-c", "tr -d '\\r\\n' | fold -w 80 | iconv -f CP437 -t UTF-8; echo"},
                        dir(), expected.output);
        EXPECT_EQ(kvdb({"remind", "--date", date, "--utf8"}).output, converted.output) << date;
    }
    // Without --date: today, as the system clock says.
    std::vector<std::string> remind_today = with_clock_at("2026-03-14", project_program("kvdb"));
    remind_today.push_back("remind");
    const ProgramResult today = run_program(remind_today, dir());
    EXPECT_EQ(today.output, kvautorm_on("2026-03-14").output);
}

TEST_F(KvdbTest, AShortScheduleRecordReadsAsSpacesBeyondItsEnd) {
    kvdb_ok({"create"});
    store("KV.DAT", SETUP_KEY,
          schedule_slot("Replace furnace filter", "090010526000000") +
              schedule_slot("Test smoke detectors", "180031526000000"));
    const std::string shown = kvdb_ok({"schedule", "show", "--date", "2026-03-01"}).output;
    EXPECT_TRUE(contains(shown, "(the record holds 80 data bytes; the rest reads as spaces)"))
        << shown;
    // Slots of spaces are not empty slots: all 25 are listed, the blank ones never shown.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2 + 25) << shown;
    EXPECT_TRUE(contains(
        shown, "  25" + std::string(2 + 25 + 2, ' ') + "\"   \"  \"      \"  -         not shown"))
        << shown;
    EXPECT_EQ(kvdb({"remind", "--date", "2026-03-01"}).output, kvautorm_on("2026-03-01").output);
}

TEST_F(KvdbTest, RemindWithoutADatabaseShowsKvautormsScreenAndSaysWhy) {
    const ProgramResult expected = kvautorm_on("2026-03-01");
    const ProgramResult result = kvdb({"remind", "--date", "2026-03-01"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, expected.output);
    EXPECT_TRUE(
        contains(result.errors, "KV.DAT does not exist; create it with: kvdb create KV.DAT"))
        << result.errors;
    EXPECT_FALSE(exists("KV.DAT"));
}

TEST_F(KvdbTest, ExportThenImportKeepsEveryByte) {
    kvdb_ok({"create"});
    // Slot n's text holds the bytes 25(n-1) .. 25n-1 (mod 256): every byte value appears.
    std::vector<std::string> slots;
    for (int n = 0; n < 25; ++n) {
        std::string text;
        for (int i = 0; i < 25; ++i) text += static_cast<char>((n * 25 + i) % 256);
        slots.push_back(text + (n % 2 ? "  7" : "365") + (n % 3 ? "0315 6" : "123199") +
                        "\x01\xFF" + "    ");
    }
    store("KV.DAT", SETUP_KEY, schedule_record(slots));
    write("schedule.txt", kvdb_ok({"schedule", "export"}).output);

    kvdb_ok({"create", "COPY.DAT"});
    kvdb_ok({"schedule", "import", "schedule.txt", "COPY.DAT"});
    EXPECT_EQ(kvdb_ok({"dump", "COPY.DAT"}).output,
              "# kvdb dump 1\nkey=\"" + SETUP_KEY + "\" tag=0 data=\"" +
                  dump_escaped(schedule_record(slots)) + "\"\n");
}

TEST_F(KvdbTest, DumpThenLoadKeepsEveryRecord) {
    kvdb_ok({"create"});
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    struct Record {
        std::string key, data;
        int tag;
    };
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
    EXPECT_EQ(dump, expected_dump);

    write("backup.txt", dump);
    const ProgramResult loaded = kvdb_ok({"load", "backup.txt", "NEW.DAT"});
    EXPECT_TRUE(contains(loaded.output, "Loaded 5 records from backup.txt into NEW.DAT"))
        << loaded.output;
    EXPECT_EQ(kvdb_ok({"dump", "NEW.DAT"}).output, dump);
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
    for (int n = 0; n < 400; ++n) {
        std::string key = "K" + std::to_string(n);
        key.resize(50, ' ');
        big_dump += "key=\"" + key + "\" tag=1 data=\"" + std::string(1000, 'd') + "\"\n";
    }
    write("big.txt", big_dump);
    const ProgramResult too_big = run_program(
        {"sh", "-c", "trap '' XFSZ; ulimit -f 200; exec \"$0\" load big.txt NEW.DAT",
         project_program("kvdb")},
        dir());
    EXPECT_EQ(too_big.exit_status, 1);
    EXPECT_TRUE(contains(too_big.errors, "NEW.DAT was not made")) << too_big.errors;
    std::vector<std::string> left;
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
    const std::string before = bytes_of("KV.DAT");
    const std::string twenty_six(26, 'x');
    const std::vector<std::string> good_set = {"--text", "Task",  "--every",
                                               "7",      "--due", "01/01/26"};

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
        {{"schedule", "set", "1", "--text", "Task", "--every", "7", "--due", "2026-01-01"},
         2,
         "--due \"2026-01-01\" is not a date MM/DD/YY"},
        {{"schedule", "set", "1", "--text", "Task", "--every", "7"}, 2, "--due is required"},
        {{"schedule", "clear", "26"}, 2, "slot \"26\" does not exist"},
        {{"schedule", "show", "--date", "2026-02-29"}, 2, "--date \"2026-02-29\" is not a real"},
        {{"remind", "--date", "03/01/26"}, 2, "--date \"03/01/26\" is not a date YYYY-MM-DD"},
        {{"schedule", "import", "bad-schedule.txt"},
         1,
         "bad-schedule.txt:line 3: slot 26 does not exist"},
        {{"schedule", "import", "no-such-file.txt"}, 1, "cannot read no-such-file.txt"},
        {{"load", "dump.txt"}, 1, "KV.DAT already exists"},
        {{"schedule"}, 2, "A subcommand is required"},
        {{"frobnicate"}, 2, "A subcommand is required"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = kvdb(c.arguments);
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
    EXPECT_EQ(kvdb_ok({"dump", "house/COPY.DAT"}).output, bytes_of("backup.txt"));

    const std::string long_name = "house/" + std::string(31, 'n');
    const ProgramResult too_long = kvdb({"schedule", "show", long_name});
    EXPECT_EQ(too_long.exit_status, 1);
    EXPECT_TRUE(contains(too_long.errors, "is 31 characters long")) << too_long.errors;
}

TEST_F(KvdbTest, CheckAndDumpNameRecordsTheRoutineRejects) {
    const std::string key = std::string(50, 'k');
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
        fs::remove(dir() / file);
        kvdb_ok({"create", file});
        store(file, SETUP_KEY, schedule_record({}));
        EXPECT_EQ(kvdb_ok({"check", file}).exit_status, 0);
        insert_raw_row(dir() / file, c.key, c.length, c.body);
        const std::string before = bytes_of(file);

        const ProgramResult check = kvdb({"check", file});
        EXPECT_EQ(check.exit_status, 1) << c.what;
        EXPECT_TRUE(contains(check.errors, c.check_message)) << c.what << ": " << check.errors;
        EXPECT_TRUE(
            contains(check.output, "stored records: 2; rejected by the database routine: 1"))
            << c.what << ": " << check.output;

        const ProgramResult dump = kvdb({"dump", file});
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

}  // namespace
}  // namespace kv::tests
