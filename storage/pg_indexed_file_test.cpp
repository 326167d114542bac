// The indexed-file handler on a PostgreSQL server: the contract of indexed_file.h on a real
// server (the shared test server, test_server_support.h), what open finds, record locks across
// openers, and a server that goes away.
#include "storage/pg_indexed_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/position_scripts_test_support.h"
#include "storage/server_table.h"
#include "storage/test_server_support.h"

namespace kv::storage {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Key = std::array<unsigned char, KEY_LENGTH>;

// Short waits, so that a lock held elsewhere is reported quickly.
std::unique_ptr<PgIndexedFile> new_handler() {
    // Every handler in these tests is built with TEST_WAIT_LIMIT, so an operation that meets a
    // record locked by another opener gives up after that limit and reports RECORD_LOCKED instead
    // of hanging the test.
    return std::make_unique<PgIndexedFile>(TEST_WAIT_LIMIT);
}

std::string record_count(const std::string& table) {
    // Gives the row count as text, so callers compare it with strings such as "0" or "1". The name
    // is wrapped in double quotes.
    return server_query_text("SELECT count(*)::text FROM \"" + table + "\"");
}

// Runs the shared position scripts against this engine; each script gets a fresh directory, link
// and table from the lambda, so no script sees another's records.
TEST(PgIndexedFilePosition, FollowsReadsAndStartsAndSurvivesChanges) {
    KV_REQUIRE_TEST_SERVER(server);
    // The directories are kept in this vector until the test ends, because each returned handler
    // still uses the link file inside its directory after the lambda returns.
    std::vector<std::unique_ptr<ScratchDirectory>> directories;
    run_position_scripts([&directories] {
        directories.push_back(std::make_unique<ScratchDirectory>());
        const std::string link = directories.back()->file("KV.DAT");
        // EXPECT rather than ASSERT here and in open below: gtest's ASSERT macros can only be used
        // in functions returning void, and this lambda returns the handler.
        EXPECT_NE(make_linked_table(link), "");
        auto file = new_handler();
        EXPECT_EQ(file->open(link), file_status::SUCCESS) << file->open_problem();
        return file;
    });
}

// A directory with a link to a new, empty table of the test server.
class PgIndexedFileTest : public ::testing::Test {
  protected:
    // Each test in the fixture starts from a new, empty table of the test server, linked from
    // KV.DAT in its own scratch directory.
    void SetUp() override {
        KV_REQUIRE_TEST_SERVER(server);
        link_ = directory_.file("KV.DAT");
        table_ = make_linked_table(link_);
        ASSERT_NE(table_, "");
    }

    // Opens the fixture's link with a fresh handler; a failed open is reported along with the
    // status text and open_problem, but the handler is still returned.
    std::unique_ptr<PgIndexedFile> open_database() {
        auto file = new_handler();
        const FileStatus status = file->open(link_);
        EXPECT_EQ(status, file_status::SUCCESS) << status.to_string() << file->open_problem();
        return file;
    }

    ScratchDirectory directory_;
    std::string link_;
    std::string table_;
};

// Builds 7 first bytes times 3 last bytes, 21 keys. It writes them out of order and checks that
// read next and read previous both follow unsigned byte order.
TEST_F(PgIndexedFileTest, KeysRunInUnsignedByteOrderBothWays) {
    std::vector<Key> keys;
    // 0x7F next to 0x80 is the point of the test: with unsigned order 0x7F sorts before 0x80,
    // while a signed byte comparison would put every key starting 0x80 to 0xFF ahead of 0x00.
    for (unsigned char first : {0x00, 0x01, 0x20, 0x7F, 0x80, 0xFE, 0xFF}) {
        for (unsigned char last : {0x00, 0x80, 0xFF}) {
            Key key = key_from("");
            key[0] = first;
            key[KEY_LENGTH - 1] = last;
            keys.push_back(key);
        }
    }
    std::vector<Key> scrambled = keys;
    std::reverse(scrambled.begin(), scrambled.end());
    // Reversing and then rotating by 7 gives a write order that is neither sorted nor simply
    // backwards.
    std::rotate(scrambled.begin(), scrambled.begin() + 7, scrambled.end());
    auto file = open_database();
    for (const Key& key : scrambled) {
        ASSERT_EQ(file->write(make_record(key, 60)), file_status::SUCCESS);
    }
    // std::sort on std::array<unsigned char> compares lexicographically as unsigned bytes, which
    // is the order expected back from the file.
    std::sort(keys.begin(), keys.end());

    RecordArea area;
    std::vector<Key> forward;
    while (file->read_next(area) == file_status::SUCCESS) {
        forward.emplace_back();
        std::copy_n(area.bytes.begin(), KEY_LENGTH, forward.back().begin());
    }
    EXPECT_TRUE(forward == keys);
    std::vector<Key> backward;
    // read previous needs a position: a successful read by key of the highest key sets it there,
    // and each read previous then walks one key down until it stops.
    area = make_record(keys.back(), 60);
    ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
    backward.push_back(keys.back());
    while (file->read_previous(area) == file_status::SUCCESS) {
        backward.emplace_back();
        std::copy_n(area.bytes.begin(), KEY_LENGTH, backward.back().begin());
    }
    // Collected from high to low, so it is reversed before being compared with the ascending list.
    std::reverse(backward.begin(), backward.end());
    EXPECT_TRUE(backward == keys);
}

// Covers lengths at and next to both limits (49 and 1053 are rejected in the next test), plus one
// in the middle, and checks that read returns each record's own length.
TEST_F(PgIndexedFileTest, RecordsOfEveryLengthComeBackWithTheirLength) {
    const std::vector<std::size_t> lengths = {50, 51, 52, 53, 900, 1051, 1052};
    auto file = open_database();
    for (std::size_t length : lengths) {
        ASSERT_EQ(file->write(make_record("L" + std::to_string(length), length)),
                  file_status::SUCCESS);
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::size_t length = lengths[i];
        SCOPED_TRACE(length);
        const std::string key = "L" + std::to_string(length);
        // MAX_RECORD_LENGTH filled with byte 77 is used so that anything the read writes past the
        // stored length would show up against the copy taken next.
        RecordArea area = make_record(key, MAX_RECORD_LENGTH, 77);  // stale bytes everywhere
        const RecordArea stale = area;
        ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
        EXPECT_TRUE(same_record(area, make_record(key, length)));
        EXPECT_TRUE(
            std::equal(area.bytes.begin() + length, area.bytes.end(), stale.bytes.begin() + length))
            << "bytes past the record's length must be left alone";
        // Each record is rewritten to the length at the mirrored place in the list, so it changes
        // size. For example, i = 0 turns the 50-byte record into 1052 bytes, and i = 6 turns the
        // 1052-byte record into 50.
        const std::size_t new_length = lengths[lengths.size() - 1 - i];
        ASSERT_EQ(file->rewrite(make_record(key, new_length, 5)), file_status::SUCCESS);
        ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
        EXPECT_TRUE(same_record(area, make_record(key, new_length, 5)));
    }
}

// Duplicate writes, rewrites or erases of a missing key, and out-of-range lengths must each fail
// with their own status and leave the table as it was.
TEST_F(PgIndexedFileTest, KeyConditionsAndBadLengthsChangeNothing) {
    auto file = open_database();
    ASSERT_EQ(file->write(make_record("A")), file_status::SUCCESS);
    EXPECT_EQ(file->write(make_record("A", 300, 9)), file_status::DUPLICATE_KEY);
    EXPECT_EQ(file->rewrite(make_record("B", 300, 9)), file_status::RECORD_NOT_FOUND);
    EXPECT_EQ(file->erase(key_area("B")), file_status::RECORD_NOT_FOUND);
    // 0 and 49 lie below the accepted range and 1053 above it. The rewrite of the existing A and
    // the write of a new N must both be refused.
    for (std::size_t length : {std::size_t{0}, std::size_t{49}, std::size_t{1053}}) {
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
    EXPECT_TRUE(same_record(area, make_record("A")));
    area = key_area("B");
    // A failed read by key must leave the caller's area byte for byte as it was.
    const RecordArea untouched = area;
    EXPECT_EQ(file->read_by_key(area), file_status::RECORD_NOT_FOUND);
    EXPECT_TRUE(same_record(area, untouched));
    // Only A is stored: none of the refused writes of N, and neither duplicate of A, reached the
    // table.
    EXPECT_EQ(record_count(table_), "1");
}

// Before open, every operation reports the not-open status for its kind (erase shares the rewrite
// one). A second open reports ALREADY_OPEN, and after close writes are refused again.
TEST_F(PgIndexedFileTest, OperationsOutOfOrderGiveClassFour) {
    PgIndexedFile file(TEST_WAIT_LIMIT);
    RecordArea area = make_record("A");
    EXPECT_EQ(file.close(), file_status::NOT_OPEN_FOR_CLOSE);
    EXPECT_EQ(file.read_by_key(area), file_status::NOT_OPEN_FOR_READ);
    EXPECT_EQ(file.start_not_less_than(area), file_status::NOT_OPEN_FOR_READ);
    EXPECT_EQ(file.read_next(area), file_status::NOT_OPEN_FOR_READ);
    EXPECT_EQ(file.write(area), file_status::NOT_OPEN_FOR_WRITE);
    EXPECT_EQ(file.rewrite(area), file_status::NOT_OPEN_FOR_REWRITE);
    EXPECT_EQ(file.erase(area), file_status::NOT_OPEN_FOR_REWRITE);
    ASSERT_EQ(file.open(link_), file_status::SUCCESS);
    EXPECT_EQ(file.open(link_), file_status::ALREADY_OPEN);
    EXPECT_EQ(file.close(), file_status::SUCCESS);
    EXPECT_EQ(file.write(area), file_status::NOT_OPEN_FOR_WRITE);
    // The refused writes left the table empty.
    EXPECT_EQ(record_count(table_), "0");
}

// Several handlers open on one link each act as a separate opener. A successful locking read holds
// that record against the others until the holder reads another record or closes.
TEST_F(PgIndexedFileTest, ARecordReadIsLockedForOtherOpenersUntilTheNextReadOrClose) {
    auto writer = open_database();
    for (std::string_view key : {"A", "B", "C"}) {
        ASSERT_EQ(writer->write(make_record(key)), file_status::SUCCESS);
    }
    auto holder = open_database();
    auto other = open_database();
    RecordArea area = key_area("A");
    ASSERT_EQ(holder->read_by_key(area), file_status::SUCCESS);
    EXPECT_TRUE(holder->holds_record_lock(area));

    // Every locking use of A by another opener waits, then gives 9/68.
    EXPECT_EQ(other->read_next(area), file_status::RECORD_LOCKED) << "read next meets A first";
    area = key_area("A");
    EXPECT_EQ(other->read_by_key(area), file_status::RECORD_LOCKED);
    EXPECT_EQ(other->rewrite(make_record("A", 80)), file_status::RECORD_LOCKED);
    EXPECT_EQ(other->erase(key_area("A")), file_status::RECORD_LOCKED);
    EXPECT_FALSE(other->holds_record_lock(key_area("A")));
    // Other records, and reads that take no locks, go on.
    area = key_area("B");
    // A lock covers only its own record: B is free.
    EXPECT_EQ(other->read_by_key(area), file_status::SUCCESS);
    // With locking reads off, the read of A takes no lock and so does not wait on holder's.
    other->set_locking_reads(false);
    area = key_area("A");
    EXPECT_EQ(other->read_by_key(area), file_status::SUCCESS);
    other->set_locking_reads(true);
    // The holder changes its own record without waiting.
    EXPECT_EQ(holder->rewrite(make_record("A", 90, 4)), file_status::SUCCESS);

    // Reading A again and then C leaves only C held: A is free for the other opener.
    area = key_area("A");
    // Reading A again keeps A held; the read of C that follows moves the single held lock from A
    // to C.
    ASSERT_EQ(holder->read_by_key(area), file_status::SUCCESS);
    area = key_area("C");
    ASSERT_EQ(holder->read_by_key(area), file_status::SUCCESS);
    area = key_area("A");
    EXPECT_EQ(other->read_by_key(area), file_status::SUCCESS);
    // The other opener sees the holder's rewrite of A (length 90, fill 4).
    EXPECT_TRUE(same_record(area, make_record("A", 90, 4)));
    area = key_area("C");
    EXPECT_EQ(other->read_by_key(area), file_status::RECORD_LOCKED);

    // Close gives every lock up.
    ASSERT_EQ(holder->close(), file_status::SUCCESS);
    // After holder closes, C may stay locked briefly; the loop retries while the status is
    // RECORD_LOCKED and settle.pause() lets it go on, within the 2000 ms bound.
    BoundedWait settle(std::chrono::milliseconds(2000));  // the server ends the session
    FileStatus status;
    do {
        area = key_area("C");
        status = other->read_by_key(area);
    } while (status == file_status::RECORD_LOCKED && settle.pause());
    EXPECT_EQ(status, file_status::SUCCESS);
}

// A read by key that finds nothing must not move the held lock away from the record read before
// it.
TEST_F(PgIndexedFileTest, AFailedReadKeepsTheRecordHeldBefore) {
    auto holder = open_database();
    ASSERT_EQ(holder->write(make_record("A")), file_status::SUCCESS);
    RecordArea area = key_area("A");
    ASSERT_EQ(holder->read_by_key(area), file_status::SUCCESS);
    area = key_area("MISSING");
    EXPECT_EQ(holder->read_by_key(area), file_status::RECORD_NOT_FOUND);
    EXPECT_TRUE(holder->holds_record_lock(key_area("A")));
    auto other = open_database();
    area = key_area("A");
    EXPECT_EQ(other->read_by_key(area), file_status::RECORD_LOCKED);
    // Writing MISSING from another opener succeeds, so the failed read did not keep any lock on
    // that key.
    EXPECT_EQ(other->write(make_record("MISSING")), file_status::SUCCESS)
        << "the missing key's lock was given up again";
}

// Creates a table whose name contains a double quote and a DROP TABLE of the fixture's table. The
// pid keeps the name distinct between test processes.
TEST_F(PgIndexedFileTest, TableNamesAreOnlyEverNames) {
    // A name that would be SQL if it were ever put into a statement unquoted.
    const std::string hostile = "kv\"; DROP TABLE " + table_ + "; --" + std::to_string(::getpid());
    const std::string link = directory_.file("HOSTILE.DAT");
    // make_linked_table returns the name it used, so equality shows the server took the hostile
    // string as given.
    ASSERT_EQ(make_linked_table(link, hostile), hostile);
    auto file = new_handler();
    ASSERT_EQ(file->open(link), file_status::SUCCESS) << file->open_problem();
    ASSERT_EQ(file->write(make_record("A")), file_status::SUCCESS);
    RecordArea area = key_area("A");
    EXPECT_EQ(file->read_by_key(area), file_status::SUCCESS);
    // The count query on table_ returns "0", so that table still exists and got none of the writes
    // made through the hostile-named one.
    EXPECT_EQ(record_count(table_), "0") << "the other table is still there, untouched";
}

// A service file with the test service and these sections besides, in force for the object's
// life.
class ExtraServices {
  public:
    // Writes a service file made of the file PGSERVICEFILE currently names plus the given
    // sections, and points PGSERVICEFILE at it. The destructor puts back the previous value, so
    // the added services exist only while the object lives.
    ExtraServices(const ScratchDirectory& directory, const std::string& sections)
        : previous_(::getenv("PGSERVICEFILE")) {
        const std::string path = directory.file("pg_service.conf");
        std::ifstream in(previous_);
        std::ofstream out(path);
        out << in.rdbuf() << sections;
        ::setenv("PGSERVICEFILE", path.c_str(), 1);
    }
    ~ExtraServices() { ::setenv("PGSERVICEFILE", previous_.c_str(), 1); }

  private:
    std::string previous_;
};

// One open scenario: prepare alters the freshly linked table or its link file before open. A null
// prepare opens the link as made.
struct OpenCase {
    const char* description;
    std::function<void(const std::string& link, const std::string& table)> prepare;
    FileStatus expected;
};

// The old link is removed before writing the new text. Mode 0644 is set because open refuses links
// that group or others may write, as the cases below show.
void replace_link(const std::string& link, const std::string& text) {
    fs::remove(link);
    std::ofstream(link) << text;
    ::chmod(link.c_str(), 0644);
}

// run_server_sql returns an empty string on success; anything else fails the test and shows the
// statement.
void run_sql_or_fail(const std::string& sql) { ASSERT_EQ(run_server_sql(sql), "") << sql; }

// Each case below gets its own directory and table, so one case's triggers, columns or links never
// reach another.
TEST_F(PgIndexedFileTest, OpenGivesTheStatusOfWhatItFinds) {
    ExtraServices services(directory_,
                           "[kvtest_remote]\nhost=192.0.2.1\ndbname=postgres\nsslmode=prefer\n"
                           "[kvtest_remote_address]\nhost=/nowhere\nhostaddr=192.0.2.1\n"
                           "[kvtest_nowhere]\nhost=/nonexistent-kv-socket-directory\n");
    // Makes a prepare step that replaces the link with one naming the given service and table.
    const auto link_to = [](std::string service, std::string table) {
        return [service, table](const std::string& link, const std::string&) {
            replace_link(link, server_link_text({service, table}));
        };
    };
    const std::vector<OpenCase> cases = {
        {"the table", nullptr, file_status::SUCCESS},
        {"no table of that name", link_to(TEST_SERVICE, "kv_no_such_table"),
         file_status::FILE_MISSING},
        {"a table that is not ours",
         [](const std::string& link, const std::string& table) {
             // Same column names, but the table was created by plain SQL rather than by the
             // handler's own table setup, so open must not accept it.
             run_sql_or_fail("CREATE TABLE \"" + table +
                             "_plain\" (key bytea, length int, body "
                             "bytea)");
             replace_link(link, server_link_text({TEST_SERVICE, table + "_plain"}));
         },
         file_status::NOT_THIS_FILE},
        {"our table with a trigger added",
         [](const std::string&, const std::string& table) {
             // The trigger function is named after the table so each case's function is distinct.
             run_sql_or_fail("CREATE FUNCTION \"" + table +
                             "_f\"() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'");
             run_sql_or_fail("CREATE TRIGGER t BEFORE INSERT ON \"" + table +
                             "\" FOR EACH ROW EXECUTE FUNCTION \"" + table + "_f\"()");
         },
         file_status::NOT_THIS_FILE},
        {"our table with its mark taken away",
         [](const std::string&, const std::string& table) {
             // Removing the table's comment is what this case's description calls taking the mark
             // away; open must then refuse the table.
             run_sql_or_fail("COMMENT ON TABLE \"" + table + "\" IS NULL");
         },
         file_status::NOT_THIS_FILE},
        {"our table with a column added",
         [](const std::string&, const std::string& table) {
             run_sql_or_fail("ALTER TABLE \"" + table + "\" ADD COLUMN extra int");
         },
         file_status::NOT_THIS_FILE},
        {"a link of a later version",
         [](const std::string& link, const std::string& table) {
             replace_link(link,
                          "kvdb server link, version 2\nservice=kvtest\ntable=" + table + "\n");
         },
         file_status::NOT_THIS_FILE},
        {"a link with a password in it",
         [](const std::string& link, const std::string& table) {
             replace_link(link, "kvdb server link, version 1\nservice=kvtest\ntable=" + table +
                                    "\npassword=secret\n");
         },
         file_status::NOT_THIS_FILE},
        {"a link that others may write",
         [](const std::string& link, const std::string&) { ::chmod(link.c_str(), 0666); },
         file_status::PERMISSION_DENIED},
        {"a link whose group may write it",
         [](const std::string& link, const std::string&) { ::chmod(link.c_str(), 0664); },
         file_status::PERMISSION_DENIED},
        {"a service over TCP to another machine without verify-full",
         link_to("kvtest_remote", "kv_dat"), file_status::PERMISSION_DENIED},
        {"a service whose address is another machine's, without verify-full",
         link_to("kvtest_remote_address", "kv_dat"), file_status::PERMISSION_DENIED},
        {"a service whose server is not there", link_to("kvtest_nowhere", "kv_dat"),
         server_failure::CANNOT_CONNECT},
        {"a service that does not exist", link_to("kvtest_unknown", "kv_dat"),
         server_failure::CANNOT_CONNECT},
        {"a plain file",
         [](const std::string& link, const std::string&) {
             replace_link(link, "SETUP 010195\r\n");
         },
         file_status::NOT_THIS_FILE},
    };
    // For every case, is_open must match success, and open_problem must be empty exactly when open
    // succeeded.
    for (const OpenCase& test : cases) {
        SCOPED_TRACE(test.description);
        ScratchDirectory directory;
        const std::string link = directory.file("KV.DAT");
        const std::string table = make_linked_table(link);
        ASSERT_NE(table, "");
        if (test.prepare) test.prepare(link, table);
        auto file = new_handler();
        const FileStatus status = file->open(link);
        EXPECT_EQ(status, test.expected) << status.to_string() << ": " << file->open_problem();
        EXPECT_EQ(file->is_open(), status.is_success());
        EXPECT_EQ(file->open_problem().empty(), status.is_success()) << file->open_problem();
    }
}

TEST_F(PgIndexedFileTest, ALinkOfAnotherUserIsNotFollowed) {
    // Only root can chown the link to another user, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // Any uid other than the tester's will do; the check is that open refuses a link owned by
    // someone else and says so in open_problem.
    ASSERT_EQ(::chown(link_.c_str(), 65534, 65534), 0);
    auto file = new_handler();
    EXPECT_EQ(file->open(link_), file_status::PERMISSION_DENIED);
    EXPECT_NE(file->open_problem().find("another user"), std::string::npos) << file->open_problem();
}

// Uses a private server that can be stopped without disturbing the shared one. It checks that
// failures after the stop are reported as server failures and that the failed write was never
// stored.
TEST(PgIndexedFileServerAway, OperationsFailWithClassNineAndNothingIsReportedStoredThatIsNot) {
    KV_REQUIRE_TEST_SERVER(shared);
    auto server = TestServer::start_private();
    ASSERT_NE(server, nullptr) << TestServer::unavailable_reason();
    ScratchDirectory directory;
    const std::string link = directory.file("KV.DAT");
    ExtraServices services(directory, "[kvtest_private]\nhost=" + server->directory() +
                                          "\nport=5432\ndbname=postgres\nuser=kvtest\n");
    const std::string table = TestServer::new_table_name();
    {
        // The setup connection is scoped so it closes before the handler connects, leaving only
        // the handler's session on the private server.
        PgConnection connection;
        ASSERT_EQ(connection.connect("kvtest_private"), file_status::SUCCESS);
        ASSERT_EQ(begin_server_table_creation(connection, table), file_status::SUCCESS);
        ASSERT_EQ(connection.run("COMMIT", {}), file_status::SUCCESS);
    }
    ASSERT_TRUE(write_server_link(link, {"kvtest_private", table}));
    PgIndexedFile file(TEST_WAIT_LIMIT);
    ASSERT_EQ(file.open(link), file_status::SUCCESS) << file.open_problem();
    ASSERT_EQ(file.write(make_record("STORED")), file_status::SUCCESS);
    RecordArea area = key_area("STORED");
    ASSERT_EQ(file.read_by_key(area), file_status::SUCCESS);

    // After the stop, the write of LOST must fail, and the lock from reading STORED is reported as
    // no longer held, since the server session that held it is gone.
    ASSERT_TRUE(server->stop_now());
    EXPECT_EQ(file.write(make_record("LOST")), server_failure::CONNECTION_LOST);
    EXPECT_FALSE(file.holds_record_lock(key_area("STORED"))) << "the session's locks are gone";
    EXPECT_EQ(file.read_next(area), server_failure::CONNECTION_LOST);
    area = key_area("STORED");
    EXPECT_EQ(file.read_by_key(area), server_failure::CONNECTION_LOST);
    // Close succeeds even though the server is gone; reopening fails with CANNOT_CONNECT until the
    // server is started again.
    EXPECT_EQ(file.close(), file_status::SUCCESS);
    EXPECT_EQ(file.open(link), server_failure::CANNOT_CONNECT);

    ASSERT_TRUE(server->start_again());
    ASSERT_EQ(file.open(link), file_status::SUCCESS) << file.open_problem();
    area = key_area("STORED");
    EXPECT_EQ(file.read_by_key(area), file_status::SUCCESS);
    area = key_area("LOST");
    // LOST is absent after the restart, so the CONNECTION_LOST reported for its write matched what
    // the server stored.
    EXPECT_EQ(file.read_by_key(area), file_status::RECORD_NOT_FOUND);
}

}  // namespace
}  // namespace kv::storage
