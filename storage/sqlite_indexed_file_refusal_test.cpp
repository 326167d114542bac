// What the handler reports when SQLite or the system refuses a step that never fails on a
// sound machine: a statement parameter that SQLite will not bind (here: past the connection's
// length limit) and a record lock that the system will not give up. The operation ends with a
// class-9 status instead of running without its parameter, and the locks this opener holds
// stay as the handler believes them to be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

const FileStatus OK = file_status::SUCCESS;
const FileStatus LOCKED = file_status::RECORD_LOCKED;
const FileStatus REFUSED = engine_failure(SQLITE_IOERR);

FileStatus read(IndexedFile& file, std::string_view key) {
    RecordArea area = key_area(key);
    return file.read_by_key(area);
}

// ---- parameters that SQLite refuses to bind ---------------------------------------------

// The connection that SQLite opened last in this process, noted by an automatic extension
// (which SQLite runs for every new connection) while a ConnectionNotes object lives.
sqlite3* last_connection = nullptr;

int note_connection(sqlite3* db, char**, const sqlite3_api_routines*) {
    last_connection = db;
    return SQLITE_OK;
}

class ConnectionNotes {
  public:
    ConnectionNotes() { sqlite3_auto_extension(entry()); }
    ~ConnectionNotes() { sqlite3_cancel_auto_extension(entry()); }

  private:
    static void (*entry())() { return reinterpret_cast<void (*)()>(note_connection); }
};

TEST_F(DatabaseTest, AParameterSqliteRefusesEndsTheOperationWithClassNine) {
    store({"A", "C"});
    struct Case {
        const char* operation;
        int length_limit;  // bytes of one value the connection takes
        std::function<FileStatus(IndexedFile&)> run;
    };
    // A key is 50 bytes, the body of the longest record 1002.
    const std::vector<Case> cases = {
        {"read by key", 40, [](IndexedFile& f) { return read(f, "A"); }},
        {"start", 40, [](IndexedFile& f) { return f.start_not_less_than(key_area("A")); }},
        {"delete", 40, [](IndexedFile& f) { return f.erase(key_area("A")); }},
        {"write", 500, [](IndexedFile& f) { return f.write(make_record("B", MAX_RECORD_LENGTH)); }},
        {"rewrite", 500,
         [](IndexedFile& f) { return f.rewrite(make_record("C", MAX_RECORD_LENGTH)); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.operation);
        {
            ConnectionNotes notes;
            auto file = open_database();
            ASSERT_NE(last_connection, nullptr);
            sqlite3_limit(last_connection, SQLITE_LIMIT_LENGTH, test.length_limit);
            EXPECT_EQ(test.run(*file), engine_failure(SQLITE_TOOBIG));
            last_connection = nullptr;
        }
        auto file = open_database();
        RecordArea area;
        EXPECT_EQ(file->read_next(area), OK);
        EXPECT_TRUE(same_record(area, make_record("A")));
        EXPECT_EQ(file->read_next(area), OK);
        EXPECT_TRUE(same_record(area, make_record("C")));
        EXPECT_EQ(file->read_next(area), file_status::END_OF_FILE);
    }
}

// ---- record locks that the system refuses to give up ------------------------------------

// Gives every lock request to lock_byte, except that it refuses unlocks while told to.
bool unlocks_refused = false;

platform::Status refusing_lock_call(int descriptor, short type, std::int64_t offset) {
    if (type == F_UNLCK && unlocks_refused) return platform::Status::failed("refused", ENOLCK);
    return lock_byte(descriptor, type, offset);
}

// A database holding A, C and E; a reader whose unlocks the system may refuse, and another
// opener that shows which records are locked.
class HandlerRefusedUnlockTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        store({"A", "C", "E"});
        HandlerSeams seams;
        seams.lock_call = refusing_lock_call;
        reader_ = std::make_unique<SqliteIndexedFile>(TEST_WAIT_LIMIT, std::move(seams));
        ASSERT_EQ(reader_->open(database_), OK);
        other_ = open_database();
    }
    void TearDown() override { unlocks_refused = false; }

    // Whether the other opener finds key locked (it keeps no lock of its own).
    bool locked_for_others(std::string_view key) {
        const FileStatus status = read(*other_, key);
        EXPECT_TRUE(status == OK || status == LOCKED) << status.to_string();
        EXPECT_EQ(other_->close(), OK);
        EXPECT_EQ(other_->open(database_), OK);
        return status == LOCKED;
    }

    std::unique_ptr<SqliteIndexedFile> reader_;
    std::unique_ptr<IndexedFile> other_;
};

TEST_F(HandlerRefusedUnlockTest, AReadThatCannotGiveUpTheLockHeldBeforeFailsAndChangesNothing) {
    ASSERT_EQ(read(*reader_, "A"), OK);
    unlocks_refused = true;
    EXPECT_EQ(read(*reader_, "C"), REFUSED);
    EXPECT_TRUE(reader_->holds_record_lock(key_area("A")));
    EXPECT_FALSE(reader_->holds_record_lock(key_area("C")));
    EXPECT_TRUE(locked_for_others("A"));
    EXPECT_TRUE(locked_for_others("C")) << "the system kept C's lock";

    // The next read that may give locks up gives up C's too.
    unlocks_refused = false;
    ASSERT_EQ(read(*reader_, "E"), OK);
    EXPECT_FALSE(locked_for_others("A"));
    EXPECT_FALSE(locked_for_others("C"));
    EXPECT_TRUE(locked_for_others("E"));
}

TEST_F(HandlerRefusedUnlockTest, AChangeThatCommittedIsStoredAndItsLockGivenUpLater) {
    ASSERT_EQ(read(*reader_, "A"), OK);
    unlocks_refused = true;
    EXPECT_EQ(reader_->rewrite(make_record("C", 70)), OK) << "committed, so stored";
    EXPECT_EQ(reader_->erase(key_area("Z")), REFUSED) << "in place of 23";
    unlocks_refused = false;
    EXPECT_TRUE(locked_for_others("C"));
    ASSERT_EQ(read(*reader_, "E"), OK);
    EXPECT_FALSE(locked_for_others("C"));
    RecordArea area = key_area("C");
    ASSERT_EQ(other_->read_by_key(area), OK);
    EXPECT_TRUE(same_record(area, make_record("C", 70)));
}

TEST_F(HandlerRefusedUnlockTest, ACloseThatCannotGiveUpItsLocksSaysSo) {
    ASSERT_EQ(read(*reader_, "A"), OK);
    unlocks_refused = true;
    EXPECT_EQ(reader_->close(), REFUSED);
    EXPECT_FALSE(reader_->is_open());
    EXPECT_FALSE(locked_for_others("A")) << "closing the lock file dropped the lock";
}

}  // namespace
}  // namespace kv::storage
