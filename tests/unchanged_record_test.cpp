// The unchanged test of IOAR / IOCR between two real processes: a caller that sends back the
// record it read, unchanged, never overwrites what another program stored in between (the
// record in the file is looked at when the caller no longer holds its lock), and is not held
// up when another program has the record locked and the record is as the caller read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dbio/io_request.h"
#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "tests/program_runner.h"
#include "tests/routine_caller.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;
using storage::testing::ChildProcess;
using storage::testing::Pipe;

const std::string KEY_X = std::string(16, 'G') + "X" + std::string(33, ' ');
const std::string KEY_Y = std::string(16, 'G') + "Y" + std::string(33, ' ');

class UnchangedRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ProgramResult created =
            run_program({project_program("kvdb"), "create", "KV.DAT"}, directory_.path());
        ASSERT_EQ(created.exit_status, 0) << created.errors;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_.path());
        dbio::reset_kviortn();
        RoutineCaller setup;
        ASSERT_EQ(setup.write("IOAR", KEY_X, 1, "old"), "    ");
        ASSERT_EQ(setup.write("IOAR", KEY_Y, 1, "other"), "    ");
        dbio::reset_kviortn();
    }
    void TearDown() override {
        dbio::reset_kviortn();
        std::filesystem::current_path(previous_);
    }

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
    std::filesystem::path previous_;
};

// Another program (kvdb run, a process of its own) stores "new" under X and ends.
ProgramResult store_new_in_another_program(const std::filesystem::path& directory) {
    return run_program({project_program("kvdb"), "run"}, directory,
                       "IOCR key=\"" + KEY_X + "\" len=3 tag=2 data=\"new\"\n");
}

TEST_F(UnchangedRecordTest, AChangeAnotherProcessMadeIsNeverLost) {
    const struct {
        const char* what;
        std::vector<std::string> before_read;  // requests before the read of X
        std::vector<std::string> after_read;   // requests after it
    } cases[] = {
        {"the file closed between requests", {}, {}},
        {"the file open, the lock moved to another record", {"IOOF"}, {"IOGR Y"}},
        {"the file closed and opened again", {"IOOF"}, {"IOCF", "IOOF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbio::reset_kviortn();
        RoutineCaller caller;
        ASSERT_EQ(caller.write("IOCR", KEY_X, 1, "old"), "    ");
        for (const std::string& request : c.before_read) caller.call(request);
        ASSERT_EQ(caller.call("IOGR", KEY_X), "    ");
        ASSERT_EQ(caller.data(), "old");
        for (const std::string& request : c.after_read) {
            if (request == "IOGR Y") {
                caller.call("IOGR", KEY_Y);
            } else {
                caller.call(request);
            }
        }
        const ProgramResult other = store_new_in_another_program(directory_.path());
        ASSERT_EQ(other.exit_status, 0) << other.errors;
        ASSERT_NE(other.output.find("status=\"    \""), std::string::npos) << other.output;

        // The caller sends back the record as it read it: the file no longer holds that, so
        // it is written.
        EXPECT_EQ(caller.write("IOCR", KEY_X, 1, "old"), "    ");
        caller.call("IOCF");
        RoutineCaller check;
        ASSERT_EQ(check.call("IOGR", KEY_X), "    ");
        EXPECT_EQ(check.data(), "old") << "the caller's write was skipped";
    }
}

TEST_F(UnchangedRecordTest, ARecordLockedElsewhereAndUnchangedIsNotWrittenAndNotWaitedFor) {
    RoutineCaller caller;
    ASSERT_EQ(caller.call("IOGR", KEY_X), "    ");  // the file closed again: no lock kept

    Pipe locked;
    Pipe done;
    ChildProcess holder([&] {
        dbio::reset_kviortn();
        RoutineCaller other;
        other.call("IOOF");
        if (other.call("IOGR", KEY_X) != "    ") return 1;
        locked.send("l", 1);
        char byte;
        done.receive(&byte, 1);
        return 0;
    });
    char byte;
    ASSERT_TRUE(locked.receive(&byte, 1)) << "the other process could not lock X";

    dbio::IO_REQUEST block = dbio::blank_request();
    std::array<unsigned char, 1000> buffer;
    buffer.fill(' ');
    std::copy_n("old", 3, buffer.begin());
    dbio::set_text(block.IO_FUNCTION, "IOCR");
    dbio::set_text(block.IO_STATUS, "    ");
    dbio::set_text(block.IO_FILE_NAME, "KV.DAT");
    dbio::set_text(block.IO_KEY, KEY_X);
    dbio::set_record_ptr(block, buffer.data());
    dbio::set_record_length(block, 3);
    dbio::set_compare_start(block, 1);
    dbio::set_record_tag(block, 9);
    dbio::set_text(block.IO_ERROR_CODE, "none");
    // The caller's record is the one it read (the caller above shares the routine's state).
    KVIORTN(&block);
    EXPECT_EQ(std::string(dbio::text_of(block.IO_STATUS)), "    ");
    EXPECT_EQ(std::string(dbio::text_of(block.IO_ERROR_CODE)), "none")
        << "the locked record was neither written nor waited for";
    done.send("d", 1);
    EXPECT_EQ(holder.wait(), 0);

    RoutineCaller check;
    ASSERT_EQ(check.call("IOGR", KEY_X), "    ");
    EXPECT_EQ(check.tag(), 1) << "the changed tag of an unchanged record is not stored";
}

}  // namespace
}  // namespace kv::tests
