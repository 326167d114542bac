// The handler's bounded wait: a record lock, a busy file or a restore that another opener holds
// for a moment is waited out; one held past the bound gives its class-9 status. A write that
// waited and committed is reported as stored. Reads without locks and looks never wait.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "storage/indexed_file_test_support.h"
#include "storage/lock_file.h"
#include "storage/side_files.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const FileStatus OK = file_status::SUCCESS;

FileStatus read(IndexedFile& file, std::string_view key) {
    RecordArea area = key_area(key);
    return file.read_by_key(area);
}

// Something another opener holds for a while in a thread of its own, then gives up.
class HeldFor {
  public:
    HeldFor(std::chrono::milliseconds hold, std::function<void()> release)
        : thread_([hold, release = std::move(release)] {
              std::this_thread::sleep_for(hold);
              release();
          }) {}
    ~HeldFor() { thread_.join(); }

  private:
    std::thread thread_;
};

class BoundedWaitTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        store({"Q", "R", "S"});
    }

    // A handler with the programs' own bound.
    std::unique_ptr<IndexedFile> open_with_program_wait() {
        auto file = make_indexed_file();
        EXPECT_EQ(file->open(database_), OK);
        return file;
    }
};

TEST_F(BoundedWaitTest, ARecordLockReleasedWithinTheBoundIsWaitedFor) {
    auto holder = open_database();
    ASSERT_EQ(read(*holder, "R"), OK);
    auto reader = open_with_program_wait();
    auto changer = open_with_program_wait();
    {
        HeldFor held(300ms, [&holder] { holder->close(); });
        EXPECT_EQ(read(*reader, "R"), OK);
    }
    auto second = open_database();
    ASSERT_EQ(read(*second, "S"), OK);
    {
        HeldFor held(300ms, [&second] { second->close(); });
        EXPECT_EQ(changer->rewrite(make_record("S", 70)), OK) << "a rewrite waits as a read does";
    }
}

TEST_F(BoundedWaitTest, ARecordLockHeldPastTheBoundGives68AfterWaiting) {
    auto holder = open_database();
    ASSERT_EQ(read(*holder, "R"), OK);
    auto reader = open_database();
    const auto started = Clock::now();
    EXPECT_EQ(read(*reader, "R"), file_status::RECORD_LOCKED);
    EXPECT_GE(Clock::now() - started, TEST_WAIT_LIMIT) << "it gave up without waiting";
    EXPECT_EQ(reader->erase(key_area("R")), file_status::RECORD_LOCKED);
    EXPECT_EQ(read(*reader, "S"), OK) << "other records are not held up";
}

TEST_F(BoundedWaitTest, ReadsWithoutLocksAndLooksNeitherWaitNorLock) {
    auto holder = open_database();
    ASSERT_EQ(read(*holder, "R"), OK);

    auto looker = open_database();
    looker->set_locking_reads(false);
    RecordArea area = key_area("R");
    EXPECT_EQ(looker->read_by_key(area), OK) << "a read without locks is not held up";
    EXPECT_TRUE(same_record(area, make_record("R")));
    EXPECT_FALSE(looker->holds_record_lock(key_area("R")));
    EXPECT_EQ(looker->start_not_less_than(key_area("Q")), OK);
    EXPECT_EQ(looker->read_next(area), OK);
    EXPECT_EQ(looker->read_next(area), OK);
    EXPECT_EQ(key_text(area), "R");

    // A locking reader's look leaves its position and its held record as they were.
    auto reader = open_database();
    ASSERT_EQ(reader->start_not_less_than(key_area("Q")), OK);
    ASSERT_EQ(reader->read_next(area), OK);
    RecordArea looked = key_area("R");
    EXPECT_EQ(reader->look(looked), OK) << "a look is not held up by the lock";
    EXPECT_TRUE(same_record(looked, make_record("R")));
    RecordArea missing = key_area("X");
    EXPECT_EQ(reader->look(missing), file_status::RECORD_NOT_FOUND);
    EXPECT_TRUE(reader->holds_record_lock(key_area("Q")));
    EXPECT_EQ(holder->rewrite(make_record("R", 90)), OK) << "the look took no lock";
    EXPECT_EQ(reader->look(looked), OK);
    EXPECT_TRUE(same_record(looked, make_record("R", 90))) << "a look sees the last commit";
    holder->close();
    EXPECT_EQ(reader->read_next(area), OK);
    EXPECT_EQ(key_text(area), "R") << "the position stayed after Q";
}

// A restore holds the opener lock while it puts a new file in place: an open waits for it.
TEST_F(BoundedWaitTest, AnOpenWaitsForAReplacementInProgress) {
    int descriptor = -1;
    const auto opened = open_lock_file(lock_file_name(resolved_path(database_)), 0600);
    ASSERT_TRUE(opened) << opened.error();
    descriptor = opened.value().descriptor;
    ASSERT_TRUE(lock_byte(descriptor, F_WRLCK, OPENER_LOCK_OFFSET));
    {
        SqliteIndexedFile file(TEST_WAIT_LIMIT);
        EXPECT_EQ(file.open(database_), file_status::system_failure(5))
            << "a replacement that outlasts the bound";
    }
    SqliteIndexedFile file;
    {
        HeldFor held(300ms, [descriptor] { ::close(descriptor); });
        EXPECT_EQ(file.open(database_), OK);
    }
    EXPECT_EQ(read(file, "R"), OK);
}

// Another program's write transaction, held for a while, then committed.
void hold_write_transaction(const std::string& path, std::chrono::milliseconds hold) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::this_thread::sleep_for(hold);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A write that waits behind another program's write just under the bound (longer than a
// statement may work) is stored and says so; one that waits past it is refused and not stored.
TEST_F(BoundedWaitTest, AWriteBehindAnotherWriterIsStoredWithinTheBoundAndRefusedPastIt) {
    static_assert(LOCK_WAIT_LIMIT > HANDLER_STATEMENT_LIMIT + 200ms);
    const struct {
        const char* what;
        std::chrono::milliseconds hold;
        FileStatus expected;
    } cases[] = {
        {"just under the bound", LOCK_WAIT_LIMIT - 300ms, OK},
        {"past the bound", LOCK_WAIT_LIMIT + 500ms, file_status::system_failure(5)},
    };
    auto writer = open_with_program_wait();
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordArea record = make_record("W" + std::to_string(++serial));
        std::thread other(hold_write_transaction, database_, c.hold);
        std::this_thread::sleep_for(100ms);  // the other program's transaction has begun
        EXPECT_EQ(writer->write(record), c.expected);
        other.join();
        auto reader = open_database();
        RecordArea stored = key_area(key_text(record));
        EXPECT_EQ(reader->read_by_key(stored),
                  c.expected == OK ? OK : file_status::RECORD_NOT_FOUND);
    }
}

}  // namespace
}  // namespace kv::storage
