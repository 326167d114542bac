// KVIORTN on the real handler over a file system that fails (the fault VFS): a write, sync or
// lock that fails during a request ends it with "CRER" and the error code of SQLite's primary
// result code (0010 an I/O error, 0013 a full disk, 0005 a lock that stays busy), never with
// four spaces, and the change is all or nothing: afterwards the file opens, passes SQLite's
// integrity check and holds the record either as it was or as the request stored it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbio/db_record.h"
#include "dbio/io_request.h"
#include "dbio/kviortn.h"
#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/fault_vfs_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::dbio {
namespace {

using storage::RecordArea;
using storage::SqliteIndexedFile;
using storage::testing::FaultVfs;
using storage::testing::VfsCall;

constexpr std::chrono::milliseconds SHORT_WAIT{100};
constexpr std::string_view STORED = "stored before the request";
constexpr std::string_view CHANGED = "what the request stores, longer than before";

std::string key_of(std::string_view name) {
    std::string key(DB_KEY_LENGTH, ' ');
    key.replace(0, 8, "IO GROUP");
    key.replace(DB_KEY_NAME_OFFSET, name.size(), name);
    return key;
}

// A directory of its own, the current one while the test runs, holding a database in which A
// holds STORED; the routine's file is the real handler over the fault VFS.
class RoutineIoErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_.path());
        ASSERT_TRUE(storage::create_indexed_file("KV.DAT"));
        reset_kviortn();
        call("IOAR", "A", STORED);
        ASSERT_EQ(status(), "    ");
        reset_kviortn();
        original_ = storage::testing::file_bytes("KV.DAT").value_or("");
        ASSERT_FALSE(std::filesystem::exists("KV.DAT-wal")) << "the file was not closed";
        start_again();
    }
    void TearDown() override {
        vfs_.reset();
        reset_kviortn();
        std::filesystem::current_path(previous_directory_);
    }

    // The database as SetUp left it, and the routine at the start of a run over the fault VFS.
    void start_again() {
        reset_kviortn();
        for (const char* side : {"KV.DAT-wal", "KV.DAT-shm"}) std::filesystem::remove(side);
        storage::testing::write_file_bytes("KV.DAT", original_);
        reset_kviortn([] {
            storage::HandlerSeams seams;
            seams.vfs = FaultVfs::NAME;
            return std::make_unique<SqliteIndexedFile>(SHORT_WAIT, std::move(seams));
        });
        vfs_.reset();
    }

    // Sends code for the record name; data is what IOAR and IOCR store.
    void call(std::string_view code, std::string_view name, std::string_view data = "") {
        request_ = blank_request();
        set_text(request_.IO_FUNCTION, code);
        set_text(request_.IO_STATUS, "    ");
        set_text(request_.IO_FILE_NAME, "KV.DAT");
        set_text(request_.IO_KEY, key_of(name));
        buffer_.fill(' ');
        std::copy(data.begin(), data.end(), buffer_.begin());
        set_record_ptr(request_, buffer_.data());
        set_record_length(request_, code == "IOAR" || code == "IOCR"
                                        ? static_cast<std::uint32_t>(data.size())
                                        : static_cast<std::uint32_t>(buffer_.size()));
        set_compare_start(request_, 1);
        set_record_tag(request_, 0);
        KVIORTN(&request_);
    }

    std::string status() const { return std::string(text_of(request_.IO_STATUS)); }
    std::string error_code() const { return std::string(text_of(request_.IO_ERROR_CODE)); }

    FaultVfs& vfs_ = FaultVfs::instance();
    platform::testing::ScratchDirectory directory_;
    std::filesystem::path previous_directory_;
    std::string original_;
    IO_REQUEST request_{};
    std::array<unsigned char, DB_DATA_MAX> buffer_{};
};

// The data of the record name as the file holds it on the default VFS, or nothing; the test
// fails when the file does not open or read.
std::optional<std::string> stored_data(std::string_view name) {
    SqliteIndexedFile file(SHORT_WAIT);
    EXPECT_EQ(file.open("KV.DAT"), storage::file_status::SUCCESS) << "the file does not open";
    RecordArea area;
    const std::string key = key_of(name);
    std::copy(key.begin(), key.end(), area.bytes.begin());
    const storage::FileStatus status = file.read_by_key(area);
    if (status == storage::file_status::RECORD_NOT_FOUND) return std::nullopt;
    EXPECT_EQ(status, storage::file_status::SUCCESS) << status.to_string();
    return std::string(area.bytes.begin() + DB_DATA_OFFSET, area.bytes.begin() + area.length);
}

struct FaultSweep {
    const char* description;
    const char* code;        // IOAR, IOCR or IODR
    const char* name;        // of the record: A exists, B does not
    bool opened;             // the file opened by IOOF first (the request's own open otherwise)
    VfsCall call;            // the kind of call that fails
    int result;              // with this SQLite result code
    bool lasting;            // and every later call of its kind too
    const char* error_code;  // what a failed request reports
};

// The record's data before the request and after it was done.
struct Outcomes {
    std::optional<std::string> before;
    std::optional<std::string> after;
};

Outcomes outcomes_of(const FaultSweep& sweep) {
    const std::string_view code = sweep.code;
    if (code == "IODR") return {std::string(STORED), std::nullopt};
    const bool exists = std::string_view(sweep.name) == "A";
    return {exists ? std::optional<std::string>(STORED) : std::nullopt, std::string(CHANGED)};
}

class FaultSweepTest : public RoutineIoErrorTest, public ::testing::WithParamInterface<FaultSweep> {
  protected:
    // Runs the request with the fault planned at the nth call of its kind (none when nth is 0);
    // the calls of that kind that the request made.
    int run_request(int nth) {
        const FaultSweep& sweep = GetParam();
        start_again();
        if (sweep.opened) {
            call("IOOF", sweep.name);
            EXPECT_EQ(status(), "    ");
        }
        const int calls_before = vfs_.calls(sweep.call);
        if (nth > 0) vfs_.fail(sweep.call, nth, sweep.result, sweep.lasting);
        call(sweep.code, sweep.name, CHANGED);
        vfs_.stop_failing();
        const int calls = vfs_.calls(sweep.call) - calls_before;
        const std::string request_status = status();
        const std::string request_error = error_code();
        if (sweep.opened) call("IOCF", sweep.name);
        reset_kviortn();
        set_text(request_.IO_STATUS, request_status);
        set_text(request_.IO_ERROR_CODE, request_error);
        return calls;
    }
};

TEST_P(FaultSweepTest, AFailedCallGivesCrerAndTheChangeIsAllOrNothing) {
    const FaultSweep& sweep = GetParam();
    const Outcomes outcomes = outcomes_of(sweep);
    const int calls = run_request(0);
    ASSERT_EQ(status(), "    ") << "the request without a fault";
    ASSERT_EQ(stored_data(sweep.name), outcomes.after);
    ASSERT_GT(calls, 0) << "the request makes no call of the kind swept";

    int failed = 0;
    for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("fault at call " + std::to_string(nth) + " of " + std::to_string(calls));
        run_request(nth);
        EXPECT_GE(vfs_.failures(), 1) << "the planned fault never struck";
        const std::optional<std::string> data = stored_data(sweep.name);
        EXPECT_EQ(storage::testing::query_text("KV.DAT", "PRAGMA integrity_check"), "ok");
        EXPECT_TRUE(data == outcomes.before || data == outcomes.after) << data.value_or("(none)");
        if (status() == "CRER") {
            ++failed;
            EXPECT_EQ(error_code(), sweep.error_code);
        } else {
            EXPECT_EQ(status(), "    ");
            EXPECT_EQ(data, outcomes.after) << "four spaces, but the change is not in the file";
        }
    }
    EXPECT_GT(failed, 0) << "no fault reached the request's commit";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSweepTest,
    ::testing::Values(FaultSweep{"add, file closed, write fails", "IOAR", "B", false,
                                 VfsCall::WRITE, SQLITE_IOERR_WRITE, false, "0010"},
                      FaultSweep{"add, file open, disk full", "IOAR", "B", true, VfsCall::WRITE,
                                 SQLITE_FULL, true, "0013"},
                      FaultSweep{"add, file closed, sync fails", "IOAR", "B", false, VfsCall::SYNC,
                                 SQLITE_IOERR_FSYNC, false, "0010"},
                      FaultSweep{"change, file open, write fails", "IOCR", "A", true,
                                 VfsCall::WRITE, SQLITE_IOERR_WRITE, false, "0010"},
                      FaultSweep{"change, file closed, disk full", "IOCR", "A", false,
                                 VfsCall::WRITE, SQLITE_FULL, true, "0013"},
                      FaultSweep{"change, file closed, sync fails", "IOCR", "A", false,
                                 VfsCall::SYNC, SQLITE_IOERR_FSYNC, false, "0010"},
                      FaultSweep{"delete, file closed, write fails", "IODR", "A", false,
                                 VfsCall::WRITE, SQLITE_IOERR_WRITE, false, "0010"},
                      FaultSweep{"delete, file open, disk full", "IODR", "A", true, VfsCall::WRITE,
                                 SQLITE_FULL, true, "0013"}));

TEST_F(RoutineIoErrorTest, ARefusedLockGivesCrerWithItsCodeAfterAtMostTheWait) {
    // A WAL-index lock that stays busy while the file is opened meets SQLite's own retries of
    // its recovery (about ten seconds): the log's write lock is refused once the file is open.
    struct Case {
        const char* description;
        const char* code;
        bool opened;
        VfsCall call;
        int result;
        bool lasting;
        const char* error_code;
    };
    const Case cases[] = {
        {"read, the file lock fails", "IOGR", false, VfsCall::LOCK, SQLITE_IOERR_LOCK, false,
         "0010"},
        {"read, the file lock stays busy", "IOGR", false, VfsCall::LOCK, SQLITE_BUSY, true, "0005"},
        {"add, the log's write lock fails", "IOAR", true, VfsCall::SHM_EXCLUSIVE_LOCK,
         SQLITE_IOERR_SHMLOCK, true, "0010"},
        {"change, the log's write lock stays busy", "IOCR", true, VfsCall::SHM_EXCLUSIVE_LOCK,
         SQLITE_BUSY, true, "0005"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        start_again();
        if (test.opened) {
            call("IOOF", "A");
            ASSERT_EQ(status(), "    ");
        }
        vfs_.fail(test.call, 1, test.result, test.lasting);
        call(test.code, "A", CHANGED);
        EXPECT_GE(vfs_.failures(), 1);
        vfs_.stop_failing();
        EXPECT_EQ(status(), "CRER");
        EXPECT_EQ(error_code(), test.error_code);
        EXPECT_EQ(stored_data("A"), std::string(STORED));
    }
}

}  // namespace
}  // namespace kv::dbio
