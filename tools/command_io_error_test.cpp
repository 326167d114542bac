// kvdb's commands run in-process on a database whose file system fails (the fault VFS under
// the routine's handler): the message names the error code and what it means, the command
// fails with exit status 1, and a change that failed left the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dbio/kviortn_state.h"
#include "dbio/schedule_record.h"
#include "storage/fault_vfs_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using storage::testing::FaultVfs;
using storage::testing::VfsCall;

constexpr std::string_view IO_ERROR =
    "error code 0010: the operating system reported an "
    "input/output error";
constexpr std::string_view DISK_FULL = "error code 0013: the disk is full";

// A new, empty database in a directory of its own, under a routine whose handler runs over the
// fault VFS.
class CommandIoErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.made());
        previous_directory_ = std::filesystem::current_path();
        database_ = directory_.file("KV.DAT");
        ASSERT_TRUE(storage::create_indexed_file(database_));
        dbio::reset_kviortn([] {
            storage::HandlerSeams seams;
            seams.vfs = FaultVfs::NAME;
            return std::make_unique<storage::SqliteIndexedFile>(std::chrono::milliseconds(100),
                                                                std::move(seams));
        });
        vfs_.reset();
    }
    void TearDown() override {
        vfs_.reset();
        dbio::reset_kviortn();
        std::filesystem::current_path(previous_directory_);
    }

    // Runs command with the fault planned; its exit status, and its standard error in errors.
    int run_failing(VfsCall call, int nth, int result, bool lasting,
                    const std::function<int()>& command, std::string& errors) {
        vfs_.fail(call, nth, result, lasting);
        ::testing::internal::CaptureStderr();
        const int status = command();
        errors = ::testing::internal::GetCapturedStderr();
        EXPECT_GE(vfs_.failures(), 1) << "the planned fault never struck";
        vfs_.reset();
        return status;
    }

    // Whether the database holds a schedule record, read on the default VFS.
    bool holds_schedule_record() const {
        storage::SqliteIndexedFile file;
        EXPECT_EQ(file.open(database_), storage::file_status::SUCCESS);
        storage::RecordArea area;
        const std::string_view key = dbio::SCHEDULE_RECORD_KEY;
        std::copy(key.begin(), key.end(), area.bytes.begin());
        return file.read_by_key(area) == storage::file_status::SUCCESS;
    }

    ScheduleSetOptions set_slot_one() const {
        ScheduleSetOptions options;
        options.slot = "1";
        options.text = "Oil the hinges";
        options.every = "30";
        options.due = "01/15/26";
        options.file = database_;
        return options;
    }

    FaultVfs& vfs_ = FaultVfs::instance();
    storage::testing::TemporaryDirectory directory_;
    std::filesystem::path previous_directory_;
    std::string database_;
};

TEST_F(CommandIoErrorTest, AChangeThatCannotBeWrittenSaysWhyAndChangesNothing) {
    struct Case {
        const char* fault;
        int result;
        bool lasting;
        std::string_view meaning;
    };
    const Case cases[] = {
        {"a write fails", SQLITE_IOERR_WRITE, false, IO_ERROR},
        {"the disk is full", SQLITE_FULL, true, DISK_FULL},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fault);
        std::string errors;
        // The command's first write is the commit of its change.
        const int status = run_failing(
            VfsCall::WRITE, 1, test.result, test.lasting,
            [&] { return run_schedule_set(set_slot_one()); }, errors);
        EXPECT_EQ(status, EXIT_FAILED);
        EXPECT_NE(errors.find("kvdb schedule set: cannot store the schedule record in"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(std::string(test.meaning) + "); nothing was changed"),
                  std::string::npos)
            << errors;
        EXPECT_FALSE(holds_schedule_record());
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_schedule_set(set_slot_one()), EXIT_OK) << "the file is as good as before";
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(holds_schedule_record());
}

TEST_F(CommandIoErrorTest, ALookThatMeetsAnIoErrorSaysSoWhereverItStrikes) {
    ScheduleShowOptions options;
    options.file = database_;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(run_schedule_show(options), EXIT_OK);
    ::testing::internal::GetCapturedStdout();
    const int locks = vfs_.calls(VfsCall::SHM_SHARED_LOCK);
    ASSERT_GT(locks, 0);
    for (int nth = 1; nth <= locks; ++nth) {
        SCOPED_TRACE("the read lock " + std::to_string(nth) + " of " + std::to_string(locks));
        std::string errors;
        ::testing::internal::CaptureStdout();
        const int status = run_failing(
            VfsCall::SHM_SHARED_LOCK, nth, SQLITE_IOERR_SHMLOCK, false,
            [&] { return run_schedule_show(options); }, errors);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, EXIT_FAILED);
        EXPECT_NE(errors.find("kvdb schedule show: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(IO_ERROR), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace kv::tools
