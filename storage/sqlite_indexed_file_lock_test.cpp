// Record locking through the SQLite handler: which operations a lock held by another opener
// refuses, what releases it, and locks held by other processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

const FileStatus LOCKED = file_status::RECORD_LOCKED;
const FileStatus OK = file_status::SUCCESS;

// Fixture with Q, R and S stored and two openers of the same database. Neither opener has read
// anything when a test starts, so neither holds a record lock until the test makes it read.
class RecordLockingTest : public DatabaseTest {
  protected:
    // The base SetUp runs first because store and open_database work on the database it prepares.
    // The records are stored before either opener exists.
    void SetUp() override {
        DatabaseTest::SetUp();
        store({"Q", "R", "S"});
        holder_ = open_database();
        other_ = open_database();
    }

    // Reads key by key through file; its status.
    static FileStatus read(IndexedFile& file, std::string_view key) {
        // Going in, the area carries only the key. It is a local, so the record read into it is
        // dropped; only the status, and any lock the read takes, remain.
        RecordArea area = key_area(key);
        return file.read_by_key(area);
    }

    // Takes the lock on R in most tests.
    std::unique_ptr<IndexedFile> holder_;
    // Observes holder_'s lock: its reads come back LOCKED while holder_ holds the record.
    std::unique_ptr<IndexedFile> other_;
};

// holder_ locks R first. Each case then runs on a fresh opener that is destroyed at the end of its
// iteration, so a lock one case takes (the read of S, for example) cannot affect a later case.
TEST_F(RecordLockingTest, ALockedRecordRefusesReadsAndChangesByOtherOpeners) {
    struct Case {
        const char* operation;
        std::function<FileStatus(IndexedFile&)> run;
        FileStatus expected;
    };
    // Every operation that reads, changes or lands a read on R is refused. A write of R's key
    // reports DUPLICATE_KEY instead, and a start only positions. Records other than R are not
    // affected by the lock.
    const std::vector<Case> cases = {
        {"read by key", [](IndexedFile& f) { return read(f, "R"); }, LOCKED},
        {"read next onto it",
         [](IndexedFile& f) {
             RecordArea area;
             // R is the first key not less than R, so the read next lands on the held record. The
             // start's own status is not checked.
             f.start_not_less_than(key_area("R"));
             return f.read_next(area);
         },
         LOCKED},
        {"read previous onto it",
         [](IndexedFile& f) {
             RecordArea area;
             // Positioned on S, the read previous lands on R, the record just below it.
             f.start_not_less_than(key_area("S"));
             return f.read_previous(area);
         },
         LOCKED},
        {"rewrite", [](IndexedFile& f) { return f.rewrite(make_record("R", 60, 4)); }, LOCKED},
        {"delete", [](IndexedFile& f) { return f.erase(key_area("R")); }, LOCKED},
        {"write of the same key", [](IndexedFile& f) { return f.write(make_record("R")); },
         file_status::DUPLICATE_KEY},
        {"write of a new key", [](IndexedFile& f) { return f.write(make_record("RA")); }, OK},
        {"start on it", [](IndexedFile& f) { return f.start_not_less_than(key_area("R")); }, OK},
        {"read of another record", [](IndexedFile& f) { return read(f, "S"); }, OK},
        {"rewrite of another record",
         [](IndexedFile& f) { return f.rewrite(make_record("Q", 70, 4)); }, OK},
    };
    // Must succeed, because every case below relies on holder_ holding R.
    ASSERT_EQ(read(*holder_, "R"), OK);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.operation);
        auto file = open_database();
        EXPECT_EQ(test.run(*file), test.expected);
    }
    // The holder itself may change its record, and the refused changes did nothing.
    RecordArea area = key_area("R");
    // holder_ reads its own locked record without refusal. The stored R still has its original
    // length and bytes, so neither the refused rewrite to length 60 nor the refused delete reached
    // the file.
    ASSERT_EQ(holder_->read_by_key(area), OK);
    EXPECT_TRUE(same_record(area, make_record("R")));
    EXPECT_EQ(holder_->rewrite(make_record("R", 999, 8)), OK);
    EXPECT_EQ(holder_->erase(key_area("R")), OK);
}

// An opener holds at most one record lock. Each successful read moves the lock to the record read,
// while refused reads and starts leave it in place. Trace: holder_ takes R, then S; other_ takes
// R; holder_ is refused on R and keeps S; other_ moves to Q; holder_ reads R and gives up S.
TEST_F(RecordLockingTest, EachSuccessfulReadMovesTheOneLock) {
    ASSERT_EQ(read(*holder_, "R"), OK);
    RecordArea area;
    ASSERT_EQ(holder_->read_next(area), OK);  // S
    EXPECT_EQ(read(*other_, "R"), OK) << "released by the read of S";
    EXPECT_EQ(read(*holder_, "R"), LOCKED) << "now other holds R";
    EXPECT_EQ(read(*other_, "S"), LOCKED) << "holder still holds S after its refused read";
    // A start neither takes nor gives up a lock: holder_ still holds S afterwards, as the last
    // check shows.
    ASSERT_EQ(holder_->start_not_less_than(key_area("S")), OK);
    EXPECT_EQ(holder_->read_previous(area), LOCKED) << "previous of S is R, held by other";
    // If the refused read had stepped onto R, this second read previous would move on to Q, which
    // nobody holds, and would succeed.
    EXPECT_EQ(holder_->read_previous(area), LOCKED) << "the refused read kept the position";
    // other_'s lock moves from R to Q, which frees R for holder_.
    ASSERT_EQ(read(*other_, "Q"), OK);
    ASSERT_EQ(holder_->read_previous(area), OK);
    EXPECT_EQ(key_text(area), "R");
    EXPECT_EQ(read(*other_, "S"), OK) << "S released by the read of R";
}

// Failed operations leave holder_'s lock on R in place and lock none of the missing keys. other_
// can then write and read those keys.
TEST_F(RecordLockingTest, FailedReadsAndChangesKeepTheHeldLockAndNoOther) {
    ASSERT_EQ(read(*holder_, "R"), OK);
    EXPECT_EQ(read(*holder_, "M1"), file_status::RECORD_NOT_FOUND);
    EXPECT_EQ(holder_->erase(key_area("M2")), file_status::RECORD_NOT_FOUND);
    EXPECT_EQ(holder_->rewrite(make_record("M3")), file_status::RECORD_NOT_FOUND);
    // T is above S, the highest key, so no record is not less than it.
    EXPECT_EQ(holder_->start_not_less_than(key_area("T")), file_status::RECORD_NOT_FOUND);
    // holder_ may rewrite Q, which nobody holds, while it keeps R.
    EXPECT_EQ(holder_->rewrite(make_record("Q", 80)), OK);

    EXPECT_EQ(read(*other_, "R"), LOCKED);
    for (std::string_view key : {"M1", "M2", "M3"}) {
        SCOPED_TRACE(key);
        // The write succeeding shows the failed operations created no record. The read then shows
        // that no lock was left on that key.
        ASSERT_EQ(other_->write(make_record(key)), OK);
        EXPECT_EQ(read(*other_, key), OK);
    }
    EXPECT_EQ(read(*other_, "Q"), OK) << "a rewrite keeps no lock of its own";
}

// An opener's lock is freed both by an explicit close and by destroying a file that is still open.
TEST_F(RecordLockingTest, CloseAndDestructionRelease) {
    ASSERT_EQ(read(*holder_, "R"), OK);
    ASSERT_EQ(holder_->close(), OK);
    EXPECT_EQ(read(*other_, "R"), OK);

    auto short_lived = open_database();
    ASSERT_EQ(read(*short_lived, "S"), OK);
    EXPECT_EQ(read(*other_, "S"), LOCKED);
    short_lived.reset();  // destroyed while open
    EXPECT_EQ(read(*other_, "S"), OK);
}

// An opener that reaches the database through a link shares one set of locks with an opener that
// uses the real path. No lock file is made under the link's name.
TEST_F(RecordLockingTest, OpenersThroughASymbolicLinkShareTheLocks) {
    std::string link = directory_.file("LINK.DAT");
    std::filesystem::create_symlink(database_, link);
    SqliteIndexedFile through_link(TEST_WAIT_LIMIT);
    ASSERT_EQ(through_link.open(link), OK);
    ASSERT_EQ(read(through_link, "R"), OK);
    EXPECT_EQ(read(*other_, "R"), LOCKED);
    EXPECT_FALSE(std::filesystem::exists(link + "-lock"));
}

// Runs once with the child killed and once with it exiting by itself. In both rounds the child
// never closes its file, and R stays locked only while the child process exists.
TEST_F(RecordLockingTest, LocksHeldByAnotherProcessLastUntilItEnds) {
    other_.reset();
    holder_.reset();  // no connection crosses the fork
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        // ready tells the parent that the child holds R. go lets the child exit in the round where
        // it is not killed.
        Pipe ready;
        Pipe go;
        std::string database = database_;
        ChildProcess child([&] {
            SqliteIndexedFile file;
            RecordArea area = key_area("R");
            // The child sends on ready only once R is locked. If the open or the read fails, it
            // returns 1 without sending.
            if (file.open(database) != OK || file.read_by_key(area) != OK) return 1;
            ready.send("r", 1);
            char byte;
            // Blocks until the parent sends on go. In the killed round nothing is sent, and the
            // child dies while waiting here.
            go.receive(&byte, 1);
            ::_exit(0);  // ends with the file open
        });
        ASSERT_TRUE(child.started());
        char byte;
        ASSERT_TRUE(ready.receive(&byte, 1)) << "the child could not lock R";

        auto file = open_database();
        // The child's lock refuses reads and deletes of R from this process, while S stays free.
        EXPECT_EQ(read(*file, "R"), LOCKED);
        EXPECT_EQ(file->erase(key_area("R")), LOCKED);
        EXPECT_EQ(read(*file, "S"), OK);
        if (killed) {
            child.kill_now();
        } else {
            go.send("x", 1);
        }
        // The next read runs only after the child has ended.
        child.wait();
        // The lock was freed by the process ending, even though the child never closed its file.
        EXPECT_EQ(read(*file, "R"), OK);
    }
}

// holds_record_lock reports only this opener's own lock, on the record its last successful read
// locked. Writes and rewrites take no lock, a failed read keeps the current one, and a close drops
// it.
TEST_F(RecordLockingTest, HoldsRecordLockNamesTheRecordThisOpenerHasLocked) {
    const auto holds = [this](std::string_view key) {
        return holder_->holds_record_lock(key_area(key));
    };
    EXPECT_FALSE(holds("R")) << "nothing read yet";
    ASSERT_EQ(read(*holder_, "R"), OK);
    EXPECT_TRUE(holds("R"));
    EXPECT_FALSE(holds("S"));
    EXPECT_FALSE(other_->holds_record_lock(key_area("R"))) << "another opener holds none";

    EXPECT_EQ(read(*holder_, "X"), file_status::RECORD_NOT_FOUND);
    EXPECT_TRUE(holds("R")) << "a failed read keeps the locked record";
    EXPECT_EQ(holder_->rewrite(make_record("R", 80)), OK);
    EXPECT_TRUE(holds("R")) << "a rewrite of the locked record keeps its lock";
    EXPECT_EQ(holder_->write(make_record("T")), OK);
    EXPECT_FALSE(holds("T")) << "a write takes no lock";
    EXPECT_EQ(holder_->rewrite(make_record("S", 90)), OK);
    EXPECT_FALSE(holds("S")) << "nor does a rewrite of another record";

    ASSERT_EQ(read(*holder_, "S"), OK);
    EXPECT_TRUE(holds("S"));
    EXPECT_FALSE(holds("R")) << "the next locking read released it";
    ASSERT_EQ(holder_->close(), OK);
    EXPECT_FALSE(holds("S")) << "the close released it";
}

}  // namespace
}  // namespace kv::storage
