// The SQLite indexed-file handler: open outcomes, operation statuses, key order and position.
#include "storage/sqlite_indexed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/position_scripts_test_support.h"

namespace kv::storage {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Key = std::array<unsigned char, KEY_LENGTH>;

// Values in column order: organisation, minimum and maximum record length, key offset, key length,
// key unique. The variant cases below each change one of these values.
constexpr const char* GOOD_DEFINITION = "('indexed', 50, 1052, 0, 50, 1)";
// Has the record table's columns but none of its NOT NULL or CHECK rules.
constexpr const char* PLAIN_RECORD_TABLE =
    "CREATE TABLE kv_record(key BLOB PRIMARY KEY, length INTEGER, body BLOB) WITHOUT ROWID;";

// SQL for a database made by hand, with the given identity and file definition rows.
std::string hand_made_sql(long long application_id, int version, const std::string& definitions,
                          const std::string& record_table = PLAIN_RECORD_TABLE) {
    return "PRAGMA application_id = " + std::to_string(application_id) +
           "; PRAGMA user_version = " + std::to_string(version) +
           "; CREATE TABLE kv_file_definition(organisation TEXT, min_record_length INTEGER,"
           " max_record_length INTEGER, key_offset INTEGER, key_length INTEGER,"
           " key_unique INTEGER); INSERT INTO kv_file_definition VALUES " +
           definitions + ";" + record_table;
}

// Builds a file at path; empty on success, otherwise what went wrong.
using FileMaker = std::function<std::string(const std::string& path)>;

// run_sql's result is passed through, so an empty string means the SQL ran.
FileMaker sql_file(const std::string& sql) {
    return [sql](const std::string& path) { return run_sql(path, sql); };
}

// Writes the bytes verbatim and always reports success.
FileMaker raw_file(const std::string& bytes) {
    return [bytes](const std::string& path) {
        write_file_bytes(path, bytes);
        return std::string();
    };
}

// A created maintenance database, then sql run on it.
FileMaker changed_database(const std::string& sql) {
    // A failed creation returns its error before any SQL is run.
    return [sql](const std::string& path) {
        const auto created = create_indexed_file(path);
        if (!created) return created.error();
        return run_sql(path, sql);
    };
}

// A created maintenance database with bytes replaced at offset.
FileMaker damaged_database(std::size_t offset, const std::string& bytes) {
    // std::string::replace with a count of bytes.size() overwrites in place, so the file keeps its
    // length. For example, "SQLite format 2" replaces the first 15 bytes of the header.
    return [offset, bytes](const std::string& path) {
        const auto created = create_indexed_file(path);
        if (!created) return created.error();
        std::string content = *file_bytes(path);
        content.replace(offset, bytes.size(), bytes);
        write_file_bytes(path, content);
        return std::string();
    };
}

// A null make means no file is created at all.
struct OpenCase {
    const char* description;
    FileMaker make;  // nothing: no file at all
    FileStatus expected;
};

// Each case gets a fresh directory. After the open and a close, the directory must match its state
// before the open, apart from the lock file, and is_open must agree with the status.
TEST(SqliteIndexedFileOpen, GivesTheStatusOfWhatItFindsAndChangesNothing) {
    const std::vector<OpenCase> cases = {
        {"no file", nullptr, file_status::FILE_MISSING},
        {"dangling symbolic link",
         [](const std::string& path) {
             // The link points at a target that is never created.
             fs::create_symlink(path + ".target", path);
             return std::string();
         },
         file_status::FILE_MISSING},
        {"directory",
         [](const std::string& path) {
             fs::create_directory(path);
             return std::string();
         },
         file_status::PERMISSION_DENIED},
        {"plain text", raw_file("SETUP 010195 OIL CHANGE\r\n"), file_status::NOT_THIS_FILE},
        {"zero bytes", raw_file(""), file_status::NOT_THIS_FILE},
        {"another SQLite database", sql_file("CREATE TABLE t(x); INSERT INTO t VALUES(1);"),
         file_status::NOT_THIS_FILE},
        {"another SQLite database in WAL mode",
         sql_file("PRAGMA journal_mode = WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"),
         file_status::NOT_THIS_FILE},
        // The right identity and definition row, but tables made by hand, without the
        // record table's rules (its NOT NULL and CHECK constraints): not ours.
        {"hand-made with the right identity",
         sql_file(hand_made_sql(0x4B564442, 1, GOOD_DEFINITION)), file_status::NOT_THIS_FILE},
        {"another application id", sql_file(hand_made_sql(0x4B564443, 1, GOOD_DEFINITION)),
         file_status::NOT_THIS_FILE},
        {"another format version", sql_file(hand_made_sql(0x4B564442, 2, GOOD_DEFINITION)),
         file_status::NOT_THIS_FILE},
        {"other record lengths",
         sql_file(hand_made_sql(0x4B564442, 1, "('indexed', 50, 1000, 0, 50, 1)")),
         file_status::NOT_THIS_FILE},
        {"another organisation",
         sql_file(hand_made_sql(0x4B564442, 1, "('relative', 50, 1052, 0, 50, 1)")),
         file_status::NOT_THIS_FILE},
        {"keys not unique",
         sql_file(hand_made_sql(0x4B564442, 1, "('indexed', 50, 1052, 0, 50, 0)")),
         file_status::NOT_THIS_FILE},
        {"two definition rows",
         sql_file(
             hand_made_sql(0x4B564442, 1, std::string(GOOD_DEFINITION) + "," + GOOD_DEFINITION)),
         file_status::NOT_THIS_FILE},
        {"no record table", sql_file(hand_made_sql(0x4B564442, 1, GOOD_DEFINITION, "")),
         file_status::NOT_THIS_FILE},
        {"record table without a body column",
         sql_file(hand_made_sql(0x4B564442, 1, GOOD_DEFINITION,
                                "CREATE TABLE kv_record(key BLOB PRIMARY KEY, length INTEGER);")),
         file_status::NOT_THIS_FILE},
        // Our own tables with something more or something changed: nothing of it may run.
        {"a trigger added",
         changed_database("CREATE TRIGGER t AFTER INSERT ON kv_record BEGIN "
                          "DELETE FROM kv_record WHERE key <> NEW.key; END;"),
         file_status::NOT_THIS_FILE},
        {"a view added", changed_database("CREATE VIEW v AS SELECT * FROM kv_record;"),
         file_status::NOT_THIS_FILE},
        {"an index added", changed_database("CREATE INDEX i ON kv_record(length);"),
         file_status::NOT_THIS_FILE},
        {"a table added", changed_database("CREATE TABLE copy(x);"), file_status::NOT_THIS_FILE},
        {"a virtual table added", changed_database("CREATE VIRTUAL TABLE f USING fts5(x);"),
         file_status::NOT_THIS_FILE},
        {"planner statistics added", changed_database("ANALYZE;"), file_status::NOT_THIS_FILE},
        {"the file definition as a never-ending view",
         changed_database("DROP TABLE kv_file_definition; CREATE VIEW kv_file_definition AS "
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                          "SELECT 'indexed', 50, 1052, 0, 50, 1 FROM n;"),
         file_status::NOT_THIS_FILE},
        {"a record table without its unique key",
         changed_database("DROP TABLE kv_record; CREATE TABLE kv_record(key BLOB, length "
                          "INTEGER NOT NULL, body BLOB NOT NULL);"),
         file_status::NOT_THIS_FILE},
        {"a record table with a generated column",
         changed_database("DROP TABLE kv_record; CREATE TABLE kv_record(key BLOB PRIMARY KEY, "
                          "length INTEGER NOT NULL, body BLOB NOT NULL, extra AS (length + 1)) "
                          "WITHOUT ROWID;"),
         file_status::NOT_THIS_FILE},
        {"damaged header signature", damaged_database(0, "SQLite format 2"),
         file_status::NOT_THIS_FILE},
        {"damaged header page size", damaged_database(16, std::string("\x03\x00", 2)),
         file_status::NOT_THIS_FILE},
    };
    for (const OpenCase& test : cases) {
        SCOPED_TRACE(test.description);
        ScratchDirectory directory;
        std::string path = directory.file("KV.DAT");
        // Any error text from the maker fails the case before the open is tried.
        if (test.make) {
            ASSERT_EQ(test.make(path), "");
        }
        auto before = directory_snapshot(directory.path());

        SqliteIndexedFile file;
        FileStatus status = file.open(path);
        EXPECT_EQ(status, test.expected) << status.to_string();
        EXPECT_EQ(file.is_open(), status.is_success());
        // Closes even after a failed open; the close's status is not checked.
        file.close();

        // The lock file is made before the database is looked at; nothing else appears.
        auto after = directory_snapshot(directory.path());
        after.erase("KV.DAT-lock");
        EXPECT_TRUE(before == after) << "the open changed the directory";
    }
}

// Each mode lacks either read or write permission for the owner: 0 has neither, 0444 has only
// read, and 0222 has only write. Each is refused with PERMISSION_DENIED and leaves the file
// closed.
TEST(SqliteIndexedFileOpen, RefusesAFileThisUserMayNotReadAndWrite) {
    // Root would open the file despite its mode, so the test cannot show a refusal.
    if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    for (mode_t mode : {mode_t{0}, mode_t{0444}, mode_t{0222}}) {
        SCOPED_TRACE(mode);
        ScratchDirectory directory;
        std::string path = directory.file("KV.DAT");
        ASSERT_TRUE(create_indexed_file(path));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        SqliteIndexedFile file;
        EXPECT_EQ(file.open(path), file_status::PERMISSION_DENIED);
        EXPECT_FALSE(file.is_open());
    }
}

// The working directory is moved into the scratch directory, so relative names resolve there. Each
// name must first be missing, then open once created, and its record must be in the file with that
// literal name.
TEST(SqliteIndexedFileOpen, NameIsAlwaysAPlainFileName) {
    // SQLite would take these names as an in-memory database or a URI; here they are files.
    ScratchDirectory directory;
    // Saved so the working directory can be restored at the end.
    std::string previous = fs::current_path();
    fs::current_path(directory.path());
    for (const char* name : {":memory:", "file:KV.DAT"}) {
        SCOPED_TRACE(name);
        SqliteIndexedFile file;
        // Before creation, the name is reported missing rather than opened as something else.
        EXPECT_EQ(file.open(name), file_status::FILE_MISSING);
        ASSERT_TRUE(create_indexed_file(name));
        EXPECT_EQ(file.open(name), file_status::SUCCESS);
        EXPECT_EQ(file.write(make_record("KEPT")), file_status::SUCCESS);
        file.close();
        // Queries through the full path, so the record is confirmed in the file named exactly as
        // given.
        EXPECT_EQ(query_text(directory.file(name), "SELECT count(*) FROM kv_record"), "1");
    }
    SqliteIndexedFile file;
    // An empty name is reported missing as well.
    EXPECT_EQ(file.open(""), file_status::FILE_MISSING);
    fs::current_path(previous);
}

class SqliteIndexedFileTest : public DatabaseTest {};

// A directory at the lock file's path makes the open fail with SIDE_FILE_REFUSED. Once the
// directory is removed, the same object opens, so a failed open leaves it usable.
TEST_F(SqliteIndexedFileTest, OpenFailsWhenTheLockFileCannotBeOpened) {
    fs::create_directory(database_ + "-lock");
    SqliteIndexedFile file;
    EXPECT_EQ(file.open(database_), file_status::SIDE_FILE_REFUSED);
    EXPECT_FALSE(file.is_open());
    fs::remove(database_ + "-lock");
    EXPECT_EQ(file.open(database_), file_status::SUCCESS);
}

// Each operation on a file that is not open gets its own not-open status; delete shares rewrite's
// status. This holds both before the first open and after a close. A second open is refused while
// the file is open.
TEST_F(SqliteIndexedFileTest, OperationsOutOfOrderGiveClassFour) {
    SqliteIndexedFile file;
    RecordArea area = make_record("A");
    struct Case {
        const char* operation;
        std::function<FileStatus()> run;
        FileStatus expected;
    };
    // The lambdas capture file and area by reference, so both rounds act on the same object.
    const std::vector<Case> closed = {
        {"close", [&] { return file.close(); }, file_status::NOT_OPEN_FOR_CLOSE},
        {"read by key", [&] { return file.read_by_key(area); }, file_status::NOT_OPEN_FOR_READ},
        {"start", [&] { return file.start_not_less_than(area); }, file_status::NOT_OPEN_FOR_READ},
        {"read next", [&] { return file.read_next(area); }, file_status::NOT_OPEN_FOR_READ},
        {"read previous", [&] { return file.read_previous(area); }, file_status::NOT_OPEN_FOR_READ},
        {"write", [&] { return file.write(area); }, file_status::NOT_OPEN_FOR_WRITE},
        {"rewrite", [&] { return file.rewrite(area); }, file_status::NOT_OPEN_FOR_REWRITE},
        {"delete", [&] { return file.erase(area); }, file_status::NOT_OPEN_FOR_REWRITE},
    };
    for (int round = 0; round < 2; ++round) {  // before the first open and after a close
        for (const Case& test : closed) {
            SCOPED_TRACE(test.operation);
            EXPECT_EQ(test.run(), test.expected);
        }
        ASSERT_EQ(file.open(database_), file_status::SUCCESS);
        EXPECT_EQ(file.open(database_), file_status::ALREADY_OPEN);
        EXPECT_TRUE(file.is_open());
        // Round 1's write of A meets the A stored in round 0, which shows round 0's write
        // persisted.
        EXPECT_EQ(file.write(make_record("A", 60, round)),
                  round == 0 ? file_status::SUCCESS : file_status::DUPLICATE_KEY);
        EXPECT_EQ(file.close(), file_status::SUCCESS);
    }
    // Nothing was written while closed.
    EXPECT_EQ(query_text(database_, "SELECT count(*) FROM kv_record"), "1");
}

// On an empty file, each operation fails with not-found or end-of-file and must leave the caller's
// area byte for byte as it was.
TEST_F(SqliteIndexedFileTest, EmptyFileHasNothingToFind) {
    struct Case {
        const char* operation;
        std::function<FileStatus(IndexedFile&, RecordArea&)> run;
        FileStatus expected;
    };
    const std::vector<Case> cases = {
        {"read by key", [](IndexedFile& f, RecordArea& a) { return f.read_by_key(a); },
         file_status::RECORD_NOT_FOUND},
        {"start", [](IndexedFile& f, RecordArea& a) { return f.start_not_less_than(a); },
         file_status::RECORD_NOT_FOUND},
        {"read next", [](IndexedFile& f, RecordArea& a) { return f.read_next(a); },
         file_status::END_OF_FILE},
        {"read previous", [](IndexedFile& f, RecordArea& a) { return f.read_previous(a); },
         file_status::END_OF_FILE},
        {"rewrite", [](IndexedFile& f, RecordArea& a) { return f.rewrite(a); },
         file_status::RECORD_NOT_FOUND},
        {"delete", [](IndexedFile& f, RecordArea& a) { return f.erase(a); },
         file_status::RECORD_NOT_FOUND},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.operation);
        auto file = open_database();
        // A full 1052-byte area, so any byte the failing operation wrote would show.
        RecordArea area = make_record("                SETUP", 1052);
        RecordArea untouched = area;
        EXPECT_EQ(test.run(*file, area), test.expected);
        EXPECT_TRUE(same_record(area, untouched));
    }
    // The failed write, rewrite and delete created no rows.
    EXPECT_EQ(query_text(database_, "SELECT count(*) FROM kv_record"), "0");
}

// A duplicate write, a rewrite of a missing key and a delete of a missing key each fail.
// Afterwards A still has its stored contents, not the 300-byte version, and B is still missing.
TEST_F(SqliteIndexedFileTest, KeyConditionsLeaveTheFileAsItWas) {
    store({"A", "C"});
    auto file = open_database();
    const RecordArea stored_a = make_record("A");

    EXPECT_EQ(file->write(make_record("A", 300, 9)), file_status::DUPLICATE_KEY);
    EXPECT_EQ(file->rewrite(make_record("B", 300, 9)), file_status::RECORD_NOT_FOUND);
    EXPECT_EQ(file->erase(key_area("B")), file_status::RECORD_NOT_FOUND);

    RecordArea area = key_area("A");
    ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
    EXPECT_TRUE(same_record(area, stored_a));
    area = key_area("B");
    EXPECT_EQ(file->read_by_key(area), file_status::RECORD_NOT_FOUND);
    EXPECT_EQ(query_text(database_, "SELECT count(*) FROM kv_record"), "2");
}

// The limits are 50 to 1052, the lengths in the definition row. 49 and 1053 sit one past each end,
// and 0 and 70000 are far outside. The rewrite targets the existing A, so the length check alone
// decides its status.
TEST_F(SqliteIndexedFileTest, LengthOutsideTheLimitsGives44AndWritesNothing) {
    store({"A"});
    auto file = open_database();
    for (std::size_t length :
         {std::size_t{0}, std::size_t{49}, std::size_t{1053}, std::size_t{70000}}) {
        SCOPED_TRACE(length);
        RecordArea area = make_record("A", 200, 3);
        area.length = length;
        EXPECT_EQ(file->rewrite(area), file_status::BAD_RECORD_LENGTH);
        area = make_record("N", 200, 3);
        area.length = length;
        EXPECT_EQ(file->write(area), file_status::BAD_RECORD_LENGTH);
    }
    RecordArea area = key_area("A");
    ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
    // A still has its original record, so no refused rewrite reached it.
    EXPECT_TRUE(same_record(area, make_record("A")));
    EXPECT_EQ(query_text(database_, "SELECT count(*) FROM kv_record"), "1");
}

// The lengths cover both limits and the values next to them. Each read goes into a 1052-byte area
// of stale bytes, and only the record's own length may be overwritten.
TEST_F(SqliteIndexedFileTest, RecordsOfEveryLengthComeBackWithTheirLength) {
    const std::vector<std::size_t> lengths = {50, 51, 52, 53, 900, 1051, 1052};
    auto file = open_database();
    for (std::size_t length : lengths) {
        ASSERT_EQ(file->write(make_record("L" + std::to_string(length), length)),
                  file_status::SUCCESS);
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::size_t length = lengths[i];
        SCOPED_TRACE(length);
        std::string key = "L" + std::to_string(length);
        // The stale area is full length, so every byte past the record's length can be checked.
        RecordArea area = make_record(key, MAX_RECORD_LENGTH, 77);  // stale bytes everywhere
        const RecordArea stale = area;
        ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
        EXPECT_TRUE(same_record(area, make_record(key, length)));
        EXPECT_TRUE(
            std::equal(area.bytes.begin() + length, area.bytes.end(), stale.bytes.begin() + length))
            << "bytes past the record's length must be left alone";

        // Takes the length from the other end of the list: 50 becomes 1052, 1052 becomes 50, and
        // 900 stays 900. Records therefore both grow and shrink on rewrite.
        std::size_t new_length = lengths[lengths.size() - 1 - i];
        ASSERT_EQ(file->rewrite(make_record(key, new_length, 5)), file_status::SUCCESS);
        ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
        EXPECT_TRUE(same_record(area, make_record(key, new_length, 5)));
    }
}

// A key that is text followed by spaces but ends in last_byte.
Key key_ending_in(std::string_view text, unsigned char last_byte) {
    // Every byte except the last comes from key_from(text).
    Key key = key_from(text);
    key[KEY_LENGTH - 1] = last_byte;
    return key;
}

// 8 first bytes times 4 last bytes give 32 keys, all spaces in between. The bytes 0x80 and above
// must sort after 0x7F in both directions.
TEST_F(SqliteIndexedFileTest, KeysRunInUnsignedByteOrderBothWays) {
    std::vector<Key> keys;
    for (unsigned char first : {0x00, 0x01, 0x20, 0x7F, 0x80, 0x81, 0xFE, 0xFF}) {
        for (unsigned char last : {0x00, 0x7F, 0x80, 0xFF}) {
            Key key = key_ending_in("", last);
            key[0] = first;
            keys.push_back(key);
        }
    }
    std::vector<Key> scrambled = keys;
    std::reverse(scrambled.begin(), scrambled.end());
    // Reversing and then rotating by 11 gives a write order that is neither ascending nor
    // descending.
    std::rotate(scrambled.begin(), scrambled.begin() + 11, scrambled.end());
    auto file = open_database();
    for (const Key& key : scrambled)
        ASSERT_EQ(file->write(make_record(key, 60)), file_status::SUCCESS);
    std::sort(keys.begin(), keys.end());  // std::array compares unsigned char lexicographically

    RecordArea area;
    std::vector<Key> forward;
    // A fresh opener with no position starts its first read next at the lowest key.
    while (file->read_next(area) == file_status::SUCCESS) {
        forward.push_back(key_from(""));
        // The key is the first KEY_LENGTH bytes of the record, since the definition's key offset
        // is 0.
        std::copy_n(area.bytes.begin(), KEY_LENGTH, forward.back().begin());
    }
    EXPECT_TRUE(forward == keys);

    // Reading the highest key positions the walk at the last record. backward starts with that key
    // because read_previous returns only the records before it.
    area = make_record(keys.back(), 60);
    ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
    std::vector<Key> backward = {keys.back()};
    while (file->read_previous(area) == file_status::SUCCESS) {
        backward.push_back(key_from(""));
        std::copy_n(area.bytes.begin(), KEY_LENGTH, backward.back().begin());
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_TRUE(backward == keys);
}

// The stored keys end in 0x10 (length 80) and 0x90 (length 90). A probe ending in 0x11 to 0x8F
// starts on the 0x90 key, one ending in 0x0F starts on the 0x10 key, and 0x91 or above finds
// nothing. This only holds if bytes compare unsigned.
TEST_F(SqliteIndexedFileTest, KeyDifferingOnlyInItsLastByteIsNotFoundButStartLandsAbove) {
    const Key low = key_ending_in("GROUP SETUP", 0x10);
    const Key high = key_ending_in("GROUP SETUP", 0x90);
    auto file = open_database();
    ASSERT_EQ(file->write(make_record(low, 80)), file_status::SUCCESS);
    ASSERT_EQ(file->write(make_record(high, 90)), file_status::SUCCESS);
    struct Case {
        unsigned char last_byte;
        FileStatus start;
        std::optional<Key> next;
    };
    const std::vector<Case> cases = {
        {0x0F, file_status::SUCCESS, low},
        {0x11, file_status::SUCCESS, high},
        {0x7F, file_status::SUCCESS, high},
        {0x8F, file_status::SUCCESS, high},
        {0x91, file_status::RECORD_NOT_FOUND, std::nullopt},
        {0xFF, file_status::RECORD_NOT_FOUND, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.last_byte));
        // A 50-byte record is the key alone. It equals neither stored key, so the read by key
        // always misses.
        RecordArea probe = make_record(key_ending_in("GROUP SETUP", test.last_byte), 50);
        EXPECT_EQ(file->read_by_key(probe), file_status::RECORD_NOT_FOUND);
        EXPECT_EQ(file->start_not_less_than(probe), test.start);
        RecordArea area;
        if (test.next) {
            ASSERT_EQ(file->read_next(area), file_status::SUCCESS);
            // The length, 80 or 90, tells which of the two records was returned.
            EXPECT_TRUE(same_record(area, make_record(*test.next, *test.next == low ? 80 : 90)));
        } else {
            // The failed start leaves no position, even though earlier cases had set one, so read
            // next reports NO_POSITION.
            EXPECT_EQ(file->read_next(area), file_status::NO_POSITION);
        }
    }
}

// run_position_scripts is given a factory that returns an open file on a newly created database.
// Each ScratchDirectory is kept in directories until the test ends instead of ending with the
// lambda call.
TEST(SqliteIndexedFilePosition, FollowsReadsAndStartsAndSurvivesChanges) {
    std::vector<std::unique_ptr<ScratchDirectory>> directories;
    run_position_scripts([&directories] {
        directories.push_back(std::make_unique<ScratchDirectory>());
        const std::string path = directories.back()->file("KV.DAT");
        EXPECT_TRUE(create_indexed_file(path));
        auto file = std::make_unique<SqliteIndexedFile>();
        EXPECT_EQ(file->open(path), file_status::SUCCESS);
        return file;
    });
}

// Each row is inserted with CHECK constraints ignored, and the open still succeeds. Reading the
// row reports system_failure(11) and leaves the area untouched. Rows whose key is not 50 bytes
// cannot be reached by key.
TEST(SqliteIndexedFileRows, StoredRowBreakingTheDefinitionIsReportedAsDamaged) {
    // Rows that only a write with the CHECK constraints ignored lets in; K is a proper key.
    const std::string K = "CAST(printf('%-50s', 'K') AS BLOB)";
    struct Case {
        const char* description;
        // Where only one rule is meant to break, length is 50 plus the body's bytes: 60 with 10,
        // 53 with 'abc', 2050 with 2000.
        std::string row;  // key, length, body
        bool found_by_key;
    };
    const std::vector<Case> cases = {
        {"key of 49 bytes", "zeroblob(49), 60, zeroblob(10)", false},
        {"key of 51 bytes", "zeroblob(51), 60, zeroblob(10)", false},
        {"length disagreeing with the body", K + ", 100, zeroblob(10)", true},
        {"length below 50", K + ", 40, zeroblob(0)", true},
        {"length above 1052", K + ", 2050, zeroblob(2000)", true},
        {"body stored as text", K + ", 53, 'abc'", true},
        {"length stored as text", K + ", 'sixty', zeroblob(10)", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        ScratchDirectory directory;
        std::string path = directory.file("KV.DAT");
        ASSERT_TRUE(create_indexed_file(path));
        ASSERT_EQ(run_sql(path,
                          "PRAGMA ignore_check_constraints = 1; INSERT INTO kv_record "
                          "VALUES(" +
                              test.row + ");"),
                  "");
        SqliteIndexedFile file;
        ASSERT_EQ(file.open(path), file_status::SUCCESS);
        RecordArea area = make_record("untouched", 300);
        const RecordArea before = area;
        // The only row is the first one the fresh opener's read next reaches.
        EXPECT_EQ(file.read_next(area), file_status::system_failure(11));
        if (test.found_by_key) {
            area = key_area("K");
            EXPECT_EQ(file.read_by_key(area), file_status::system_failure(11));
            // The area held key_area("K") after the read by key, so it is restored for the
            // comparison below.
            area = before;
        }
        EXPECT_TRUE(same_record(area, before));
    }
}

// Two openers of one database each see the other's writes in their next read, in both directions.
TEST_F(SqliteIndexedFileTest, OpenersShareTheFileAndSeeEachOthersChanges) {
    auto first = open_database();
    auto second = open_database();
    ASSERT_EQ(first->write(make_record("A", 400, 1)), file_status::SUCCESS);
    RecordArea area = key_area("A");
    ASSERT_EQ(second->read_by_key(area), file_status::SUCCESS);
    EXPECT_TRUE(same_record(area, make_record("A", 400, 1)));
    ASSERT_EQ(second->write(make_record("B", 500, 2)), file_status::SUCCESS);
    area = key_area("B");
    ASSERT_EQ(first->read_by_key(area), file_status::SUCCESS);
    EXPECT_TRUE(same_record(area, make_record("B", 500, 2)));
}

// A direct SQLite connection starts a write transaction with P inserted but not committed. The
// handler must keep reading committed records, must not see P, and its write must fail with
// system_failure(SQLITE_BUSY). After the commit, both the write and P succeed.
TEST_F(SqliteIndexedFileTest, ReadersGoOnWhileAWriteIsPendingAndWritersWaitOnlySoLong) {
    store({"A"});
    sqlite3* writer = nullptr;
    // Opened with the SQLite library directly, not through the handler.
    ASSERT_EQ(sqlite3_open(database_.c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the handler's write cannot start until
    // the commit.
    ASSERT_EQ(sqlite3_exec(writer,
                           "BEGIN IMMEDIATE; INSERT INTO kv_record VALUES("
                           "CAST(printf('%-50s', 'P') AS BLOB), 50, x'')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    auto file = open_database();
    RecordArea area = key_area("A");
    EXPECT_EQ(file->read_by_key(area), file_status::SUCCESS);
    area = key_area("P");
    EXPECT_EQ(file->read_by_key(area), file_status::RECORD_NOT_FOUND) << "not committed yet";
    EXPECT_EQ(file->write(make_record("B")), file_status::system_failure(SQLITE_BUSY));

    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // Once the raw connection has committed and closed, the same write succeeds.
    EXPECT_EQ(file->write(make_record("B")), file_status::SUCCESS);
    area = key_area("P");
    EXPECT_EQ(file->read_by_key(area), file_status::SUCCESS);
}

TEST_F(SqliteIndexedFileTest, DestructorClosesAndReleasesTheFile) {
    {
        // The file is never closed explicitly; leaving the scope destroys it.
        auto file = open_database();
        ASSERT_EQ(file->write(make_record("A")), file_status::SUCCESS);
    }
    // Closed by the destructor: the last connection's checkpoint has removed the log.
    EXPECT_FALSE(fs::exists(database_ + "-wal"));
    // The record written before the destruction was kept.
    EXPECT_EQ(query_text(database_, "SELECT count(*) FROM kv_record"), "1");
}

}  // namespace
}  // namespace kv::storage
