// The handler over a file system that fails: locks that SQLite's VFS refuses (an I/O error, or
// a lock that stays busy) end the operation with a class-9 status after at most the bounded
// wait, never a hang, and leave the file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/fault_vfs_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

const FileStatus OK = file_status::SUCCESS;

// A new database holding A and C, and a handler on it over the fault VFS.
class LockFaultTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        store({"A", "C"});
        vfs_.reset();
    }
    void TearDown() override { vfs_.reset(); }

    static HandlerSeams over_fault_vfs() {
        HandlerSeams seams;
        seams.vfs = FaultVfs::NAME;
        return seams;
    }

    FaultVfs& vfs_ = FaultVfs::instance();
};

TEST_F(LockFaultTest, ARefusedLockEndsTheOperationWithClassNine) {
    struct Case {
        const char* description;
        bool open_first;  // the fault is planned once the file is open
        VfsCall call;
        int result;
        bool lasting;
        std::function<FileStatus(IndexedFile&)> operation;
        FileStatus expected;
    };
    const auto open = [this](IndexedFile& f) { return f.open(database_); };
    const auto read_a = [](IndexedFile& f) {
        RecordArea area = key_area("A");
        return f.read_by_key(area);
    };
    const auto write_b = [](IndexedFile& f) { return f.write(make_record("B")); };
    const auto rewrite_c = [](IndexedFile& f) { return f.rewrite(make_record("C", 70)); };
    const FileStatus io_error = engine_failure(SQLITE_IOERR);
    const FileStatus busy = engine_failure(SQLITE_BUSY);
    const std::vector<Case> cases = {
        {"open, the file lock fails", false, VfsCall::LOCK, SQLITE_IOERR_LOCK, false, open,
         io_error},
        {"open, the file lock stays busy", false, VfsCall::LOCK, SQLITE_BUSY, true, open, busy},
        {"open, the WAL index read lock fails", false, VfsCall::SHM_SHARED_LOCK,
         SQLITE_IOERR_SHMLOCK, false, open, io_error},
        {"read, the WAL index read lock fails", true, VfsCall::SHM_SHARED_LOCK,
         SQLITE_IOERR_SHMLOCK, false, read_a, io_error},
        {"write, the log's write lock fails", true, VfsCall::SHM_EXCLUSIVE_LOCK,
         SQLITE_IOERR_SHMLOCK, true, write_b, io_error},
        {"write, the log's write lock stays busy", true, VfsCall::SHM_EXCLUSIVE_LOCK, SQLITE_BUSY,
         true, write_b, busy},
        {"rewrite, the log's write lock stays busy", true, VfsCall::SHM_EXCLUSIVE_LOCK, SQLITE_BUSY,
         true, rewrite_c, busy},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        vfs_.reset();
        {
            SqliteIndexedFile file(TEST_WAIT_LIMIT, over_fault_vfs());
            if (test.open_first) {
                ASSERT_EQ(file.open(database_), OK);
            }
            vfs_.fail(test.call, 1, test.result, test.lasting);
            EXPECT_EQ(test.operation(file), test.expected);
            EXPECT_GE(vfs_.failures(), 1) << "the planned fault never struck";
            vfs_.stop_failing();
        }
        // Nothing of the failed operation is in the file, and it opens and reads as before.
        auto file = open_database();
        RecordArea area;
        EXPECT_EQ(file->read_next(area), OK);
        EXPECT_TRUE(same_record(area, make_record("A")));
        EXPECT_EQ(file->read_next(area), OK);
        EXPECT_TRUE(same_record(area, make_record("C")));
        EXPECT_EQ(file->read_next(area), file_status::END_OF_FILE);
        EXPECT_EQ(query_text(database_, "PRAGMA integrity_check"), "ok");
    }
}

}  // namespace
}  // namespace kv::storage
