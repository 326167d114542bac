// kvdb's commands run in-process on a database whose file system fails (the fault VFS under
// the routine's handler): the message names the error code and what it means, the command
// fails with exit status 1, and a change that failed left the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "dbio/kviortn_state.h"
#include "dbio/schedule_record.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/fault_vfs_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using storage::testing::FaultVfs;
using storage::testing::VfsCall;
using testing::CommandRun;
using testing::run_in_process;

constexpr std::string_view IO_ERROR =
    "error code 0010: the operating system reported an "
    "input/output error";
constexpr std::string_view DISK_FULL = "error code 0013: the disk is full";

// A new, empty database in a directory of its own, under a routine whose handler runs over the
// fault VFS.
class CommandIoErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory_ = std::filesystem::current_path();
        database_ = directory_.file("KV.DAT");
        ASSERT_TRUE(storage::create_indexed_file(database_));
        start_routine();
        vfs_.reset();
    }
    void TearDown() override {
        vfs_.reset();
        dbio::reset_kviortn();
        std::filesystem::current_path(previous_directory_);
    }

    // Gives the routine the state of a new run, as a new kvdb process finds it, its handler
    // running over the fault VFS.
    static void start_routine() {
        dbio::reset_kviortn([] {
            storage::HandlerSeams seams;
            seams.vfs = FaultVfs::NAME;
            return std::make_unique<storage::SqliteIndexedFile>(std::chrono::milliseconds(100),
                                                                std::move(seams));
        });
    }

    // Runs command with the fault planned; what it did.
    CommandRun run_failing(VfsCall call, int nth, int result, bool lasting,
                           const std::function<CommandRun()>& command) {
        vfs_.fail(call, nth, result, lasting);
        const CommandRun run = command();
        EXPECT_GE(vfs_.failures(), 1) << "the planned fault never struck";
        vfs_.reset();
        return run;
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
    platform::testing::ScratchDirectory directory_;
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
        // The command's first write is the commit of its change.
        const CommandRun run = run_failing(VfsCall::WRITE, 1, test.result, test.lasting, [&] {
            return run_in_process(run_schedule_set, set_slot_one());
        });
        EXPECT_EQ(run.exit_status, EXIT_FAILED);
        EXPECT_NE(run.errors.find("kvdb schedule set: cannot store the schedule record in"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find(std::string(test.meaning) + "); nothing was changed"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_FALSE(holds_schedule_record());
    }
    EXPECT_EQ(run_in_process(run_schedule_set, set_slot_one()).exit_status, EXIT_OK)
        << "the file is as good as before";
    EXPECT_TRUE(holds_schedule_record());
}

TEST_F(CommandIoErrorTest, ALookThatMeetsAnIoErrorSaysSoWhereverItStrikes) {
    ScheduleShowOptions options;
    options.file = database_;
    ASSERT_EQ(run_in_process(run_schedule_show, options).exit_status, EXIT_OK);
    const int locks = vfs_.calls(VfsCall::SHM_SHARED_LOCK);
    ASSERT_GT(locks, 0);
    for (int nth = 1; nth <= locks; ++nth) {
        SCOPED_TRACE("the read lock " + std::to_string(nth) + " of " + std::to_string(locks));
        const CommandRun run =
            run_failing(VfsCall::SHM_SHARED_LOCK, nth, SQLITE_IOERR_SHMLOCK, false,
                        [&] { return run_in_process(run_schedule_show, options); });
        EXPECT_EQ(run.exit_status, EXIT_FAILED);
        EXPECT_NE(run.errors.find("kvdb schedule show: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(IO_ERROR), std::string::npos) << run.errors;
    }
}

// remind prints a whole screen whatever the fault strikes. A fault in its own look at the file
// names the error code, and one in the reminder's read of the schedule record says that the
// reminder could not read it; both end with exit status 1. A fault in the reminder's own open
// gives the screen kvautorm shows for a file it cannot open.
TEST_F(CommandIoErrorTest, ARemindThatMeetsAnIoErrorShowsAWholeScreenAndSaysWhy) {
    ASSERT_EQ(run_in_process(run_schedule_set, set_slot_one()).exit_status, EXIT_OK);
    RemindOptions options;
    options.raw = true;
    // The reminder's run leaves the file open, as kvautorm leaves it to the end of its process:
    // each remind runs on a routine of its own.
    const auto remind = [&] {
        start_routine();
        return run_in_process(run_remind, options);
    };
    options.file = directory_.file("NONE.DAT");
    const std::string missing_screen = remind().output;
    options.file = database_;
    vfs_.reset();
    const CommandRun clean = remind();
    ASSERT_EQ(clean.exit_status, EXIT_OK) << clean.errors;
    const std::string screen_end = clean.output.substr(clean.output.size() - 80);
    const int locks = vfs_.calls(VfsCall::SHM_SHARED_LOCK);
    ASSERT_GT(locks, 0);
    int struck_the_look = 0;
    int struck_the_reminders_read = 0;
    for (int nth = 1; nth <= locks; ++nth) {
        SCOPED_TRACE("the read lock " + std::to_string(nth) + " of " + std::to_string(locks));
        const CommandRun run =
            run_failing(VfsCall::SHM_SHARED_LOCK, nth, SQLITE_IOERR_SHMLOCK, false, remind);
        if (run.errors.find(IO_ERROR) != std::string::npos) {
            ++struck_the_look;
            EXPECT_EQ(run.exit_status, EXIT_FAILED);
            EXPECT_TRUE(run.output.ends_with(screen_end)) << "a whole screen";
        } else if (run.errors.find("the reminder could not read the schedule record") !=
                   std::string::npos) {
            ++struck_the_reminders_read;
            EXPECT_EQ(run.exit_status, EXIT_FAILED);
            EXPECT_NE(run.output.find(" STATUS-CD-INFC = CRER"), std::string::npos) << run.output;
            EXPECT_TRUE(run.output.ends_with(screen_end)) << "a whole screen";
        } else {
            EXPECT_EQ(run.output, missing_screen) << run.errors;
        }
    }
    EXPECT_GT(struck_the_look, 0);
    EXPECT_GT(struck_the_reminders_read, 0);
}

// done stores the schedule change first and the completion after it: a disk that fills from any
// write of the command on leaves nothing changed (exit status 1), or the change without its
// completion (a warning says so, and the task stays done), or both; never a completion of a
// change that was not made.
TEST_F(CommandIoErrorTest, DoneStoresTheChangeBeforeItsCompletion) {
    const auto fresh_database = [&] {
        dbio::reset_kviortn();
        for (const char* side : {"", "-wal", "-shm", "-lock"}) {
            std::filesystem::remove(database_ + side);
        }
        ASSERT_TRUE(storage::create_indexed_file(database_));
        start_routine();
        ASSERT_EQ(run_in_process(run_schedule_set, set_slot_one()).exit_status, EXIT_OK);
        start_routine();
    };
    ScheduleDoneOptions done;
    done.slot = "1";
    done.date = "01/20/26";
    done.file = database_;
    // What the file holds: whether slot 1 was moved on, and whether the completion is recorded.
    const auto state = [&] {
        start_routine();
        ScheduleShowOptions show;
        show.json = true;
        show.file = database_;
        const std::string due = nlohmann::json::parse(
            run_in_process(run_schedule_show, show).output)["slots"][0]["due"];
        start_routine();
        ScheduleHistoryOptions history;
        history.json = true;
        history.file = database_;
        const auto listed =
            nlohmann::json::parse(run_in_process(run_schedule_history, history).output);
        return std::pair(due != "2026-01-15", listed["history"].size() == 1);
    };
    fresh_database();
    vfs_.reset();
    ASSERT_EQ(run_in_process(run_schedule_done, done).exit_status, EXIT_OK);
    const int writes = vfs_.calls(VfsCall::WRITE);
    ASSERT_EQ(state(), std::pair(true, true));
    int lost_completions = 0;
    for (int nth = 1; nth <= writes; ++nth) {
        SCOPED_TRACE("the disk full from write " + std::to_string(nth) + " of " +
                     std::to_string(writes));
        fresh_database();
        const CommandRun run = run_failing(VfsCall::WRITE, nth, SQLITE_FULL, true,
                                           [&] { return run_in_process(run_schedule_done, done); });
        const auto [changed, recorded] = state();
        EXPECT_TRUE(changed || !recorded) << "a completion without its change";
        if (!changed) {
            EXPECT_EQ(run.exit_status, EXIT_FAILED) << run.errors;
        } else if (!recorded) {
            ++lost_completions;
            EXPECT_EQ(run.exit_status, EXIT_OK) << run.errors;
            EXPECT_NE(run.errors.find("kvdb schedule done: warning: the task is marked done, but "
                                      "its completion could not be added to the history"),
                      std::string::npos)
                << run.errors;
        }
    }
    EXPECT_GT(lost_completions, 0) << "no fault struck between the change and its completion";
}

}  // namespace
}  // namespace kv::tools
