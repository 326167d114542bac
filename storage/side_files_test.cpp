// What lies beside a database decides whether the handler opens it: side files that are not
// plain files of ours are refused before SQLite sees them, the lock file is never followed
// through a link, takes the database's permission bits, and its opener lock keeps openers and
// a restore apart.
#include "storage/side_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/lock_file.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Every test starts from a created, closed database holding one record.
class SideFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database_ = directory_.file("KV.DAT");
        ASSERT_TRUE(create_indexed_file(database_));
        SqliteIndexedFile file;
        ASSERT_EQ(file.open(database_), file_status::SUCCESS);
        ASSERT_EQ(file.write(make_record("A")), file_status::SUCCESS);
        ASSERT_EQ(file.close(), file_status::SUCCESS);
    }

    ScratchDirectory directory_;
    std::string database_;
};

// Each case makes one bad side file. Both the check and open must refuse it, nothing in the
// directory may change, and no link target may appear.
TEST_F(SideFileTest, RefusesSideFilesThatAreNotItsOwnPlainFiles) {
    struct Case {
        const char* description;
        const char* suffix;
        std::function<void(const std::string& side_file)> make;
    };
    // The target of the links; it is never created, so it exists only if something followed a link
    // and wrote through it.
    const std::string elsewhere = directory_.file("elsewhere");
    const std::vector<Case> cases = {
        {"a named pipe as rollback journal", "-journal",
         [](const std::string& side) { ASSERT_EQ(::mkfifo(side.c_str(), 0644), 0); }},
        {"another database's rollback journal", "-journal",
         [](const std::string& side) { write_file_bytes(side, std::string(4096, 'j')); }},
        {"an empty rollback journal", "-journal",
         [](const std::string& side) { write_file_bytes(side, ""); }},
        {"a named pipe as log", "-wal",
         [](const std::string& side) { ASSERT_EQ(::mkfifo(side.c_str(), 0644), 0); }},
        {"a symbolic link as log", "-wal",
         [&](const std::string& side) { fs::create_symlink(elsewhere, side); }},
        {"a directory as shared index", "-shm",
         [](const std::string& side) { fs::create_directory(side); }},
        {"a symbolic link as lock file", "-lock",
         [&](const std::string& side) { fs::create_symlink(elsewhere, side); }},
        {"a named pipe as lock file", "-lock",
         [](const std::string& side) { ASSERT_EQ(::mkfifo(side.c_str(), 0644), 0); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        const std::string side_file = database_ + test.suffix;
        // Cleared first, since the open in SetUp may have left a file of that name.
        fs::remove(side_file);
        test.make(side_file);
        // Taken after the bad file is made, so only changes made by the check or the open count.
        const auto before = directory_snapshot(directory_.path());

        const auto problem = find_side_file_problem(database_);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->name, side_file);
        SqliteIndexedFile file;
        EXPECT_EQ(file.open(database_), file_status::SIDE_FILE_REFUSED);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(directory_snapshot(directory_.path()), before) << "nothing made or changed";
        // symlink_status looks at the path itself, so a file created there is seen.
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "a link was followed";
        // Removed so the next case sees only its own bad file.
        fs::remove(side_file);
    }
    SqliteIndexedFile file;
    // With every bad file gone, the same database opens.
    EXPECT_EQ(file.open(database_), file_status::SUCCESS) << "sound again once they are gone";
}

TEST_F(SideFileTest, LockFileTakesTheDatabaseFilesPermissionBits) {
    // With umask 022 the group-write bits of 0660 and 0664 survive only if the handler sets the
    // lock file's mode itself. The old mask is restored at the end.
    const mode_t kept_mask = ::umask(022);
    for (const mode_t mode : {0600, 0660, 0664, 0640}) {
        SCOPED_TRACE(mode);
        // Removed so that each open makes the lock file again under the current mode.
        fs::remove(database_ + "-lock");
        ASSERT_EQ(::chmod(database_.c_str(), mode), 0);
        SqliteIndexedFile file;
        ASSERT_EQ(file.open(database_), file_status::SUCCESS);
        struct stat info {};
        ASSERT_EQ(::stat((database_ + "-lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    ::umask(kept_mask);
}

TEST_F(SideFileTest, OpenerLockKeepsOpenersAndAReplacementApart) {
    int replacing = -1;
    // This separate descriptor on the lock file stands for a replacement or restore holding the
    // opener lock.
    const auto opened = open_lock_file(database_ + "-lock", 0644);
    ASSERT_TRUE(opened) << opened.error();
    replacing = opened.value().descriptor;
    // While this write lock is held, open must fail as busy.
    ASSERT_TRUE(lock_byte(replacing, F_WRLCK, OPENER_LOCK_OFFSET));
    {
        SqliteIndexedFile file;
        // Each file lives in its own block, so it is destroyed before the lock is changed again.
        EXPECT_EQ(file.open(database_), file_status::system_failure(5)) << "busy while replaced";
    }
    ASSERT_TRUE(lock_byte(replacing, F_UNLCK, OPENER_LOCK_OFFSET));
    {
        SqliteIndexedFile file;
        ASSERT_EQ(file.open(database_), file_status::SUCCESS);
        // While a file is open, the opener byte cannot be write-locked from this descriptor; the
        // test expects IN_USE.
        EXPECT_EQ(lock_byte(replacing, F_WRLCK, OPENER_LOCK_OFFSET).code(),
                  platform::Status::Code::IN_USE)
            << "no replacement while the file is open";
        ASSERT_EQ(file.close(), file_status::SUCCESS);
    }
    // Closing must release the opener lock.
    EXPECT_TRUE(lock_byte(replacing, F_WRLCK, OPENER_LOCK_OFFSET)) << "free again after close";
    ::close(replacing);
}

}  // namespace
}  // namespace kv::storage
