// KVIORTN through its C call interface, on a real database file in a scratch directory (or, in
// the run with KV_TEST_ENGINE=server, on a server table linked from it: every case on both
// engines, test_database_support.h). A recording wrapper around the file handler shows which
// handler operations each request ran and can make one of them fail with a chosen status.
#include "dbio/kviortn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbio/db_record.h"
#include "dbio/io_request.h"
#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"
#include "storage/test_database_support.h"

namespace kv::dbio {
namespace {

using storage::FileStatus;
using storage::IndexedFile;
using storage::RecordArea;

// Locks held by another opener are waited for this long in these tests.
constexpr std::chrono::milliseconds SHORT_WAIT{100};

// Passes every operation to the real handler, logs its name, and lets a test replace the
// outcome of an operation by a fixed status (the real operation is then not run).
class RecordingFile final : public IndexedFile {
  public:
    RecordingFile(std::vector<std::string>& log, std::map<std::string, FileStatus>& faults)
        : real_(storage::make_indexed_file_with_wait(SHORT_WAIT)), log_(log), faults_(faults) {}

    FileStatus open(const std::string& name) override {
        return run("open", [&] { return real_->open(name); });
    }
    FileStatus close() override {
        return run("close", [&] { return real_->close(); });
    }
    bool is_open() const override { return real_->is_open(); }
    FileStatus read_by_key(RecordArea& a) override {
        return run("read", [&] { return real_->read_by_key(a); });
    }
    FileStatus start_not_less_than(const RecordArea& a) override {
        return run("start", [&] { return real_->start_not_less_than(a); });
    }
    FileStatus read_next(RecordArea& a) override {
        return run("next", [&] { return real_->read_next(a); });
    }
    FileStatus read_previous(RecordArea& a) override {
        return run("previous", [&] { return real_->read_previous(a); });
    }
    FileStatus write(const RecordArea& a) override {
        return run("write", [&] { return real_->write(a); });
    }
    FileStatus rewrite(const RecordArea& a) override {
        return run("rewrite", [&] { return real_->rewrite(a); });
    }
    FileStatus erase(const RecordArea& a) override {
        return run("delete", [&] { return real_->erase(a); });
    }
    // A query, not a file access: not logged.
    bool holds_record_lock(const RecordArea& a) const override {
        return real_->holds_record_lock(a);
    }
    FileStatus look(RecordArea& a) override {
        return run("look", [&] { return real_->look(a); });
    }
    void set_locking_reads(bool locking) override { real_->set_locking_reads(locking); }

  private:
    FileStatus run(const std::string& name, const std::function<FileStatus()>& operation) {
        log_.push_back(name);
        const auto fault = faults_.find(name);
        if (fault != faults_.end()) return fault->second;
        return operation();
    }

    std::unique_ptr<IndexedFile> real_;
    std::vector<std::string>& log_;
    std::map<std::string, FileStatus>& faults_;
};

std::string key_of(const std::string& group, const std::string& name) {
    std::string key(DB_KEY_LENGTH, ' ');
    key.replace(0, group.size(), group);
    key.replace(DB_KEY_NAME_OFFSET, name.size(), name);
    return key;
}

class KviortnTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef KV_SERVER_ENGINE
        if (storage::testing::tests_use_server()) {
            KV_REQUIRE_TEST_SERVER(server);
        }
#endif
        previous_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_.path());
        reset_kviortn([this] { return std::make_unique<RecordingFile>(log_, faults_); });
        request_ = blank_request();
        set_text(request_.IO_FILE_NAME, "KV.DAT");
        set_text(request_.IO_KEY, "");
        set_record_length(request_, 1000);
        set_compare_start(request_, 1);
        set_record_tag(request_, 0);
        buffer_.fill(' ');
        set_record_ptr(request_, buffer_.data());
    }

    void TearDown() override {
        reset_kviortn();
        std::filesystem::current_path(previous_directory_);
    }

    void create_database() { ASSERT_EQ(storage::testing::create_test_database("KV.DAT"), ""); }

    // A handler of its own on KV.DAT, beside the routine's; the test fails when it cannot open.
    static std::unique_ptr<IndexedFile> another_opener() {
        auto file = storage::make_indexed_file_with_wait(SHORT_WAIT);
        EXPECT_EQ(file->open("KV.DAT"), storage::file_status::SUCCESS);
        return file;
    }
    // A record area holding only key.
    static RecordArea key_area(const std::string& key) {
        RecordArea area;
        std::copy(key.begin(), key.end(), area.bytes.begin());
        return area;
    }

    // Runs one request and returns the handler operations it ran.
    std::vector<std::string> call(const std::string& code) {
        log_.clear();
        set_text(request_.IO_FUNCTION, code);
        EXPECT_EQ(KVIORTN(&request_), 0);
        return log_;
    }

    // Stores a record through the routine with the file closed.
    void store(const std::string& key, const std::string& data, std::uint16_t tag = 0) {
        set_text(request_.IO_KEY, key);
        buffer_.fill(' ');
        std::copy(data.begin(), data.end(), buffer_.begin());
        set_record_length(request_, static_cast<std::uint32_t>(data.size()));
        set_record_tag(request_, tag);
        call("IOAR");
        ASSERT_EQ(status(), "    ") << "storing " << key;
    }

    void set_data(const std::string& data) {
        buffer_.fill(' ');
        std::copy(data.begin(), data.end(), buffer_.begin());
        set_record_length(request_, static_cast<std::uint32_t>(data.size()));
    }

    std::string status() const { return std::string(text_of(request_.IO_STATUS)); }
    std::string error_code() const { return std::string(text_of(request_.IO_ERROR_CODE)); }
    std::string key() const { return std::string(text_of(request_.IO_KEY)); }
    std::string data() const {
        return std::string(buffer_.begin(), buffer_.begin() + record_length(request_));
    }

    platform::testing::ScratchDirectory directory_;
    std::filesystem::path previous_directory_;
    std::vector<std::string> log_;
    std::map<std::string, FileStatus> faults_;
    IO_REQUEST request_{};
    std::array<unsigned char, 1000> buffer_{};
};

using Log = std::vector<std::string>;

TEST_F(KviortnTest, UnknownCodeDoesNothing) {
    create_database();
    set_text(request_.IO_STATUS, "XYZW");
    EXPECT_EQ(call("IOZZ"), Log{});
    EXPECT_EQ(status(), "XYZW");
}

// OPERATION_CODES (io_request.h), which callers such as kvdb run check codes against, names
// exactly the codes the routine carries out: each answers in IO_STATUS, and the same code in
// small letters is a code the routine does not know.
TEST_F(KviortnTest, TheListedOperationCodesAreTheOnesCarriedOut) {
    create_database();
    for (const std::string_view listed : OPERATION_CODES) {
        const std::string code(listed);
        call(code == "IOOF" ? "IOCF"
                            : "IOOF");  // IOOF acts on a closed file, the rest on an open one
        set_data(code);                 // new data, so that IOAR and IOCR write
        set_text(request_.IO_STATUS, "XYZW");
        call(code);
        EXPECT_NE(status(), "XYZW") << code;

        std::string small = code;
        std::transform(small.begin(), small.end(), small.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        set_text(request_.IO_STATUS, "XYZW");
        EXPECT_EQ(call(small), Log{}) << small;
        EXPECT_EQ(status(), "XYZW") << small;
    }
}

TEST_F(KviortnTest, OpenAndCloseFollowFileState) {
    create_database();
    EXPECT_EQ(call("IOOF"), Log{"open"});
    EXPECT_EQ(status(), "    ");

    set_text(request_.IO_STATUS, "XXXX");
    EXPECT_EQ(call("IOOF"), Log{}) << "open while open changes nothing";
    EXPECT_EQ(status(), "XXXX");

    EXPECT_EQ(call("IOCF"), Log{"close"});
    EXPECT_EQ(status(), "    ");

    set_text(request_.IO_STATUS, "XXXX");
    EXPECT_EQ(call("IOCF"), Log{}) << "close while closed changes nothing";
    EXPECT_EQ(status(), "XXXX");
}

TEST_F(KviortnTest, MissingFileReportsNotFoundAndRunsNothingMore) {
    EXPECT_EQ(call("IOOF"), Log{"open"});
    EXPECT_EQ(status(), "NF  ");

    set_text(request_.IO_KEY, key_of("", "SETUP"));
    EXPECT_EQ(call("IOGR"), Log{"open"}) << "the read never runs on an unopened file";
    EXPECT_EQ(status(), "NF  ");

    // The file state stayed closed: once the file exists the next request opens it.
    create_database();
    store(key_of("G", "A"), "abc");
    EXPECT_EQ(call("IOGR"), (Log{"open", "read", "close"}));
    EXPECT_EQ(status(), "    ");
}

TEST_F(KviortnTest, ReadByKeyWithFileOpenAndClosed) {
    create_database();
    store(key_of("G", "A"), "alpha", 17);

    // Not stored, file open: "NF  ", caller's fields untouched, file stays open.
    call("IOOF");
    set_text(request_.IO_KEY, key_of("G", "B"));
    set_data("keep");
    set_record_tag(request_, 5);
    EXPECT_EQ(call("IOGR"), Log{"read"});
    EXPECT_EQ(status(), "NF  ");
    EXPECT_EQ(key(), key_of("G", "B"));
    EXPECT_EQ(data(), "keep");
    EXPECT_EQ(record_tag(request_), 5);
    call("IOCF");

    // Not stored, file closed: opened and closed within the request, still "NF  ".
    EXPECT_EQ(call("IOGR"), (Log{"open", "read", "close"}));
    EXPECT_EQ(status(), "NF  ");

    // Stored: data, length and tag come back.
    set_text(request_.IO_KEY, key_of("G", "A"));
    call("IOGR");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(data(), "alpha");
    EXPECT_EQ(record_tag(request_), 17);
}

TEST_F(KviortnTest, ShortRecordLeavesTheRestOfTheBuffer) {
    create_database();
    const std::string schedule(1000, 'S');
    store(key_of("", "SETUP"), schedule);
    store(key_of("", "SHORT"), std::string(900, 's'));

    buffer_.fill('x');
    set_text(request_.IO_KEY, key_of("", "SETUP"));
    call("IOGR");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(record_length(request_), 1000u);
    EXPECT_EQ(std::string(buffer_.begin(), buffer_.end()), schedule);

    buffer_.fill('x');
    set_text(request_.IO_KEY, key_of("", "SHORT"));
    call("IOGR");
    EXPECT_EQ(record_length(request_), 900u);
    EXPECT_EQ(std::string(buffer_.begin(), buffer_.begin() + 900), std::string(900, 's'));
    EXPECT_EQ(std::string(buffer_.begin() + 900, buffer_.end()), std::string(100, 'x'));
}

TEST_F(KviortnTest, SequentialReadsInKeyOrderThenNotFound) {
    create_database();
    store(key_of("G", "B"), "second");
    store(key_of("G", "A"), "first");

    call("IOOF");
    call("IOGN");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(key(), key_of("G", "A"));
    call("IOGN");
    EXPECT_EQ(key(), key_of("G", "B"));
    call("IOGN");
    EXPECT_EQ(status(), "NF  ");
    EXPECT_EQ(data(), "second") << "the buffer keeps the last record";
    call("IOGN");
    EXPECT_EQ(status(), "NF  ") << "no position after the end is not found either";

    call("IOGP");
    EXPECT_EQ(status(), "NF  ");
    set_text(request_.IO_KEY, key_of("G", "B"));
    call("IOSR");
    EXPECT_EQ(status(), "    ");
    call("IOGP");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(key(), key_of("G", "A"));
}

TEST_F(KviortnTest, SequentialReadOnClosedFileAtTheEndIsNotFound) {
    create_database();
    set_text(request_.IO_STATUS, "    ");
    EXPECT_EQ(call("IOGN"), (Log{"open", "next", "close"}));
    EXPECT_EQ(status(), "NF  ") << "the automatic close must not turn no record into success";
}

TEST_F(KviortnTest, AddRewritesAndChangeWrites) {
    create_database();
    store(key_of("G", "A"), "old");

    set_text(request_.IO_KEY, key_of("G", "A"));
    set_data("new");
    EXPECT_EQ(call("IOAR"), (Log{"open", "write", "rewrite", "close"}));
    EXPECT_EQ(status(), "    ");

    set_text(request_.IO_KEY, key_of("G", "C"));
    set_data("made by change");
    EXPECT_EQ(call("IOCR"), (Log{"open", "rewrite", "write", "close"}));
    EXPECT_EQ(status(), "    ");

    for (const auto& [name, expected] : {std::pair{"A", "new"}, {"C", "made by change"}}) {
        set_text(request_.IO_KEY, key_of("G", name));
        call("IOGR");
        EXPECT_EQ(data(), expected);
    }
}

TEST_F(KviortnTest, UnchangedRecordIsNotWrittenAgainWhileItsLockIsHeld) {
    create_database();
    store(key_of("G", "A"), "abcdef", 1);

    call("IOOF");
    set_text(request_.IO_KEY, key_of("G", "A"));
    call("IOGR");
    set_record_tag(request_, 99);
    buffer_[0] = 'X';  // before the compare start: not compared
    set_compare_start(request_, 2);
    set_text(request_.IO_STATUS, "    ");
    EXPECT_EQ(call("IOCR"), Log{}) << "no file access for an unchanged record";
    EXPECT_EQ(status(), "    ");

    // A change of the locked record keeps its lock: the same record once more is skipped.
    set_compare_start(request_, 1);
    set_data("changed");
    EXPECT_EQ(call("IOCR"), Log{"rewrite"});
    EXPECT_EQ(call("IOCR"), Log{});
    call("IOCF");

    call("IOGR");
    EXPECT_EQ(data(), "changed");
    EXPECT_EQ(record_tag(request_), 99) << "the tag of the rewrite, not of the skipped request";
}

// Without the record's lock the unchanged test looks at the record as the file now holds it:
// unchanged there too, the request ends with no write and IO_STATUS as it was (the file is
// opened for the look when it is closed); changed by another program since, it is written.
struct WithoutTheLock {
    const char* what;
    std::vector<std::string> requests;  // after "abc" was stored under the key, closed again
    bool changed_elsewhere;             // another opener stores "xyz" under the key next
    bool locked_elsewhere;              // another opener reads the record (locks it) next
    Log expected;                       // what the IOCR of "abc" with a new tag then runs
    const char* status;                 // IO_STATUS after it ("XXXX" when left as it was)
    const char* stored;                 // the data the file holds afterwards
    int tag;                            // and their tag
};

void PrintTo(const WithoutTheLock& c, std::ostream* out) { *out << c.what; }

class WithoutTheLockTest : public KviortnTest,
                           public ::testing::WithParamInterface<WithoutTheLock> {};

TEST_P(WithoutTheLockTest, UnchangedRecordIsLookedAtInTheFile) {
    const WithoutTheLock& c = GetParam();
    create_database();
    store(key_of("G", "A"), "abc", 1);
    for (const std::string& code : c.requests) call(code);
    auto other = another_opener();
    RecordArea area = key_area(key_of("G", "A"));
    if (c.changed_elsewhere) {
        area.length = 52 + 3;
        std::copy_n("xyz", 3, area.bytes.begin() + 52);
        ASSERT_EQ(other->rewrite(area), storage::file_status::SUCCESS);
    }
    if (c.locked_elsewhere) {
        ASSERT_EQ(other->read_by_key(area), storage::file_status::SUCCESS);
    }
    set_data("abc");
    set_record_tag(request_, 7);
    set_text(request_.IO_STATUS, "XXXX");
    EXPECT_EQ(call("IOCR"), c.expected);
    EXPECT_EQ(status(), c.status);
    other->close();
    call("IOCF");
    set_text(request_.IO_KEY, key_of("G", "A"));
    call("IOGR");
    EXPECT_EQ(data(), c.stored);
    EXPECT_EQ(record_tag(request_), c.tag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutTheLockTest,
    ::testing::Values(WithoutTheLock{"stored with the file closed",
                                     {},
                                     false,
                                     false,
                                     {"open", "look", "close"},
                                     "XXXX",
                                     "abc",
                                     1},
                      WithoutTheLock{"read with the file closed",
                                     {"IOGR"},
                                     false,
                                     false,
                                     {"open", "look", "close"},
                                     "XXXX",
                                     "abc",
                                     1},
                      WithoutTheLock{"read, then closed and opened again",
                                     {"IOOF", "IOGR", "IOCF", "IOOF"},
                                     false,
                                     false,
                                     {"look"},
                                     "XXXX",
                                     "abc",
                                     1},
                      WithoutTheLock{"stored with the file open: a write takes no lock",
                                     {"IOOF", "IOAR"},
                                     false,
                                     false,
                                     {"look"},
                                     "XXXX",
                                     "abc",
                                     1},
                      WithoutTheLock{"read, and another program holds the lock now",
                                     {"IOGR"},
                                     false,
                                     true,
                                     {"open", "look", "close"},
                                     "XXXX",
                                     "abc",
                                     1},
                      WithoutTheLock{"read, then changed by another program",
                                     {"IOGR"},
                                     true,
                                     false,
                                     {"open", "look", "close", "open", "rewrite", "close"},
                                     "    ",
                                     "abc",
                                     7},
                      WithoutTheLock{"open, then changed by another program",
                                     {"IOOF"},
                                     true,
                                     false,
                                     {"look", "rewrite"},
                                     "    ",
                                     "abc",
                                     7}));

// IOSR of the record read last keeps it, and its lock, for the unchanged test; IOSR of another
// key puts that key into the record area, so the same record is then written. A delete of the
// record read last ends it: adding it again writes it.
TEST_F(KviortnTest, PositioningKeepsTheRecordReadLastAndDeletingEndsIt) {
    create_database();
    store(key_of("G", "A"), "abc", 1);
    store(key_of("G", "B"), "def", 1);
    call("IOOF");
    set_text(request_.IO_KEY, key_of("G", "A"));
    call("IOGR");
    call("IOSR");
    set_record_tag(request_, 5);
    set_text(request_.IO_STATUS, "XXXX");
    EXPECT_EQ(call("IOCR"), Log{}) << "no file access after IOSR of the same key";
    EXPECT_EQ(status(), "XXXX");

    set_text(request_.IO_KEY, key_of("G", "B"));
    call("IOSR");
    set_text(request_.IO_KEY, key_of("G", "A"));
    EXPECT_EQ(call("IOCR"), Log{"rewrite"}) << "IOSR of another key ends the record";
    EXPECT_EQ(status(), "    ");

    call("IOGR");
    call("IODR");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(call("IOAR"), Log{"write"}) << "the deleted record is added again";
    EXPECT_EQ(status(), "    ");
    call("IOCF");
    call("IOGR");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(data(), "abc");
}

// A request that ends without a valid transfer leaves no record for the unchanged test to
// compare with, even while the handler still holds the lock of the record read before it.
struct FailedRequest {
    const char* what;
    bool file_open;  // IOOF and IOGR of the record first; otherwise the file stays closed
    const char* code;
    std::string key;
    std::uint32_t length;
    const char* file_name;
    const char* fault_operation;  // "" for none
    FileStatus fault;
    const char* status;  // what the failed request reports
    Log rewrite;         // what the IOCR of the unchanged record then runs
};

void PrintTo(const FailedRequest& c, std::ostream* out) { *out << c.what; }

class FailedRequestTest : public KviortnTest,
                          public ::testing::WithParamInterface<FailedRequest> {};

TEST_P(FailedRequestTest, LeavesNoCurrentRecord) {
    const FailedRequest& c = GetParam();
    create_database();
    store(key_of("G", "A"), "abc", 1);
    if (c.file_open) {
        call("IOOF");
        call("IOGR");
        ASSERT_EQ(status(), "    ");
    }
    set_text(request_.IO_KEY, c.key);
    set_record_length(request_, c.length);
    set_text(request_.IO_FILE_NAME, c.file_name);
    if (*c.fault_operation != '\0') faults_[c.fault_operation] = c.fault;
    call(c.code);
    EXPECT_EQ(status(), c.status);
    faults_.clear();

    set_text(request_.IO_FILE_NAME, "KV.DAT");
    set_text(request_.IO_KEY, key_of("G", "A"));
    set_data("abc");
    set_record_tag(request_, 2);
    EXPECT_EQ(call("IOCR"), c.rewrite);
    EXPECT_EQ(status(), "    ");
    call("IOCF");
    call("IOGR");
    EXPECT_EQ(record_tag(request_), 2) << "the change was stored";
}

const std::string RESERVED_KEY(NO_RECORD_KEY.begin(), NO_RECORD_KEY.end());

INSTANTIATE_TEST_SUITE_P(Cases, FailedRequestTest,
                         ::testing::Values(FailedRequest{"refused for its length",
                                                         true,
                                                         "IOCR",
                                                         key_of("G", "A"),
                                                         2000,
                                                         "KV.DAT",
                                                         "",
                                                         {},
                                                         "CRER",
                                                         {"rewrite"}},
                                           FailedRequest{"refused for the reserved key",
                                                         true,
                                                         "IOAR",
                                                         RESERVED_KEY,
                                                         3,
                                                         "KV.DAT",
                                                         "",
                                                         {},
                                                         "CRER",
                                                         {"rewrite"}},
                                           FailedRequest{"read of a key not stored",
                                                         true,
                                                         "IOGR",
                                                         key_of("G", "B"),
                                                         1000,
                                                         "KV.DAT",
                                                         "",
                                                         {},
                                                         "NF  ",
                                                         {"rewrite"}},
                                           FailedRequest{"fatal end of a read",
                                                         true,
                                                         "IOGN",
                                                         key_of("G", "A"),
                                                         1000,
                                                         "KV.DAT",
                                                         "next",
                                                         storage::file_status::system_failure(10),
                                                         "CRER",
                                                         {"open", "rewrite", "close"}},
                                           FailedRequest{"missing file",
                                                         false,
                                                         "IOGR",
                                                         key_of("G", "A"),
                                                         1000,
                                                         "NONE.DAT",
                                                         "",
                                                         {},
                                                         "NF  ",
                                                         {"open", "rewrite", "close"}}));

TEST_F(KviortnTest, TheReservedKeyIsRefusedForAddAndChange) {
    create_database();
    store(key_of("G", "A"), "first");
    store(key_of("G", "B"), "second");
    call("IOOF");
    set_text(request_.IO_KEY, "");
    call("IOGN");
    ASSERT_EQ(key(), key_of("G", "A"));

    for (const char* code : {"IOAR", "IOCR"}) {
        set_text(request_.IO_KEY, RESERVED_KEY);
        set_data("x");
        set_text(request_.IO_STATUS, "    ");
        EXPECT_EQ(call(code), Log{}) << code << ": refused before any file access";
        EXPECT_EQ(status(), "CRER");
        EXPECT_EQ(error_code(), "0052");
    }
    EXPECT_EQ(call("IOGN"), Log{"next"}) << "the file stayed open";
    EXPECT_EQ(key(), key_of("G", "B")) << "and kept its position";
    call("IOCF");

    RecordArea area = key_area(RESERVED_KEY);
    EXPECT_EQ(another_opener()->read_by_key(area), storage::file_status::RECORD_NOT_FOUND);
}

TEST_F(KviortnTest, ATagAbove9999IsStoredModulo10000) {
    create_database();
    for (const auto& [given, stored] : {std::pair<std::uint16_t, std::uint16_t>{9999, 9999},
                                        {10000, 0},
                                        {12345, 2345},
                                        {65535, 5535}}) {
        store(key_of("G", "A"), "data " + std::to_string(given), given);
        set_record_tag(request_, 1);
        call("IOGR");
        EXPECT_EQ(record_tag(request_), stored) << given;
    }
}

// Trailing spaces end the name; a NUL byte before them makes a name that no file has, reported
// as a blank name is, and never cut short to the name of a file that exists.
TEST_F(KviortnTest, AFileNameWithANulByteIsAMissingFileAsABlankNameIs) {
    create_database();
    const struct {
        std::string name;
        Log expected;
    } cases[] = {
        {"", {"open"}},
        {std::string("KV.DAT\0", 7), {}},
        {std::string("KV.DAT\0\0\0\0", 10), {}},
        {std::string("\0KV.DAT", 7), {}},
        {std::string("KV\0.DAT", 7), {}},
    };
    for (const auto& c : cases) {
        set_text(request_.IO_FILE_NAME, c.name);
        set_text(request_.IO_STATUS, "    ");
        EXPECT_EQ(call("IOOF"), c.expected) << c.name.size();
        EXPECT_EQ(status(), "NF  ");
        EXPECT_EQ(error_code(), "    ");
    }
    set_text(request_.IO_FILE_NAME, "KV.DAT");
    call("IOOF");
    EXPECT_EQ(status(), "    ") << "the file itself opens";
}

// Runs body in a child made by fork; the child ends through exit(), so that static destructors
// run there as at the end of any program. The child's exit status, or -1.
int exit_status_of_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) std::exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ForkTest : public KviortnTest {
  protected:
    void SetUp() override {
        KviortnTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        create_database();
        store(key_of("G", "A"), "first");
        store(key_of("G", "B"), "second");
    }
    // Opens the file and reads A, whose lock the routine then holds.
    void open_and_lock_a() {
        call("IOOF");
        set_text(request_.IO_KEY, key_of("G", "A"));
        call("IOGR");
        ASSERT_EQ(status(), "    ");
    }
    // The routine still holds A's lock, and its file is open and goes on where it was.
    void expect_parent_file_intact() {
        RecordArea area = key_area(key_of("G", "A"));
        EXPECT_EQ(another_opener()->read_by_key(area), storage::file_status::RECORD_LOCKED);
        EXPECT_EQ(call("IOGN"), Log{"next"});
        EXPECT_EQ(status(), "    ");
        EXPECT_EQ(key(), key_of("G", "B"));
    }
};

TEST_F(ForkTest, AChildsExitReleasesNothingOfTheParents) {
    open_and_lock_a();
    EXPECT_EQ(exit_status_of_child([] { return 0; }), 0);
    expect_parent_file_intact();
}

TEST_F(ForkTest, AChildsRequestsAreRefusedWithoutTouchingTheParentsFile) {
    open_and_lock_a();
    const int child_status = exit_status_of_child([this] {
        int wrong = 0;
        for (const char* code :
             {"IOGR", "IOGN", "IOGP", "IOSR", "IODR", "IOAR", "IOCR", "IODK", "IOOF", "IOCF"}) {
            set_text(request_.IO_STATUS, "    ");
            set_text(request_.IO_ERROR_CODE, "");
            const bool refused = call(code).empty() && status() == "CRER" && error_code() == "0021";
            if (!refused) ++wrong;
        }
        // A new run asked for in the child changes nothing of that either.
        reset_kviortn();
        call("IOGR");
        if (status() != "CRER" || error_code() != "0021") ++wrong;
        return wrong;
    });
    EXPECT_EQ(child_status, 0) << "requests the child's routine did not refuse";
    expect_parent_file_intact();
}

TEST_F(ForkTest, AChildMadeWhileTheFileIsClosedIsAnOpenerOfItsOwn) {
    const int child_status = exit_status_of_child([this] {
        set_text(request_.IO_KEY, key_of("G", "A"));
        call("IOGR");
        return status() == "    " && data() == "first" ? 0 : 1;
    });
    EXPECT_EQ(child_status, 0);
    open_and_lock_a();
    expect_parent_file_intact();
}

// Each of these used to look unchanged against stale RECORD_AREA bytes and was never stored.
TEST_F(KviortnTest, RecordsThatOnlyLookUnchangedAreStored) {
    create_database();

    // First add of the run: a key of spaces with data of spaces.
    set_text(request_.IO_KEY, "");
    set_data(std::string(10, ' '));
    EXPECT_EQ(call("IOAR"), (Log{"open", "write", "close"}));

    // A longer record whose extra bytes equal stale bytes of the record area.
    store(key_of("G", "L"), std::string(20, 'z'));
    store(key_of("G", "S"), std::string(10, 'z'));
    set_text(request_.IO_KEY, key_of("G", "S"));
    set_data(std::string(20, 'z'));
    EXPECT_EQ(call("IOAR"), (Log{"open", "write", "rewrite", "close"}));

    // The re-add of a record just deleted.
    set_text(request_.IO_KEY, key_of("G", "S"));
    call("IODR");
    EXPECT_EQ(status(), "    ");
    set_data(std::string(20, 'z'));
    EXPECT_EQ(call("IOAR"), (Log{"open", "write", "close"}));

    call("IOGR");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(record_length(request_), 20u);
}

TEST_F(KviortnTest, DeleteReportsMissingRecord) {
    create_database();
    set_text(request_.IO_KEY, key_of("G", "A"));
    call("IODR");
    EXPECT_EQ(status(), "NF  ");
}

class DeleteGroupTest : public KviortnTest {
  protected:
    void SetUp() override {
        KviortnTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        create_database();
        store(key_of("G", "1"), "one", 1);
        store(key_of("G", "2"), "two", 2);
        store(key_of("G", "3"), "three", 3);
        store(key_of("H", "1"), "other group", 4);
    }
    bool stored(const std::string& key_text) {
        set_text(request_.IO_KEY, key_text);
        call("IOGR");
        return status() == "    ";
    }
};

TEST_F(DeleteGroupTest, DeletesTheGroupAndStopsAtTheNextOne) {
    call("IOOF");
    set_text(request_.IO_KEY, "G");
    call("IODK");
    EXPECT_EQ(status(), "    ");
    EXPECT_EQ(key(), key_of("G", "3"));
    EXPECT_EQ(data(), "other group");
    EXPECT_EQ(record_tag(request_), 4);
    EXPECT_FALSE(stored(key_of("G", "1")));
    EXPECT_FALSE(stored(key_of("G", "3")));
    EXPECT_TRUE(stored(key_of("H", "1")));
}

TEST_F(DeleteGroupTest, GroupRunningToTheEndOrNoKeyAboveIsNotFound) {
    call("IOOF");
    set_text(request_.IO_KEY, "H");
    call("IODK");
    EXPECT_EQ(status(), "NF  ");
    EXPECT_FALSE(stored(key_of("H", "1")));

    set_text(request_.IO_KEY, "Z");
    call("IODK");
    EXPECT_EQ(status(), "NF  ");
    EXPECT_TRUE(stored(key_of("G", "1")));
}

TEST_F(DeleteGroupTest, OnAClosedFileOpensOnceAndDeletesTheGroup) {
    set_text(request_.IO_KEY, "G");
    const Log log = call("IODK");
    EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "delete"), 3);
    EXPECT_EQ(status(), "    ");
    EXPECT_FALSE(stored(key_of("G", "2")));
    EXPECT_TRUE(stored(key_of("H", "1")));

    set_text(request_.IO_KEY, "H");
    call("IODK");
    EXPECT_EQ(status(), "NF  ") << "the end of the file is not found, even after the close";
}

TEST_F(KviortnTest, RecordUnderTheReservedKeyReadsAsNotFound) {
    create_database();
    // Stored directly through the handler: the routine would not make such a record.
    auto file = another_opener();
    RecordArea area = key_area(RESERVED_KEY);
    area.bytes[50] = 0;
    area.bytes[51] = 0;
    std::string payload = "hidden";
    std::copy(payload.begin(), payload.end(), area.bytes.begin() + 52);
    area.length = 52 + payload.size();
    ASSERT_EQ(file->write(area), storage::file_status::SUCCESS);
    file->close();

    call("IOOF");
    call("IOGN");
    EXPECT_EQ(status(), "NF  ");
    EXPECT_EQ(data(), "hidden");
}

TEST_F(KviortnTest, RecordLockedByAnotherOpenerFailsWith68) {
    create_database();
    store(key_of("G", "A"), "locked");
    auto other = another_opener();
    const std::string locked_key = key_of("G", "A");
    RecordArea area = key_area(locked_key);
    ASSERT_EQ(other->read_by_key(area), storage::file_status::SUCCESS);

    call("IOOF");
    set_text(request_.IO_KEY, locked_key);
    call("IOGR");
    EXPECT_EQ(status(), "CRER");
    EXPECT_EQ(error_code(), "0068");
    // The fatal end closed the file: the next request opens it again.
    other->close();
    EXPECT_EQ(call("IOGR"), (Log{"open", "read", "close"}));
    EXPECT_EQ(status(), "    ");
}

TEST_F(KviortnTest, FileThatIsNotADatabaseFailsWith39) {
    std::ofstream("KV.DAT") << "just some text\n";
    set_text(request_.IO_STATUS, "    ");
    call("IOOF");
    EXPECT_EQ(status(), "CRER");
    EXPECT_EQ(error_code(), "0057");
}

// Failures injected under the routine, each with the status and error code it must report.
struct InjectedFault {
    const char* operation_code;
    const char* failing_operation;
    FileStatus status;
    const char* error_code;
};

class InjectedFaultTest : public KviortnTest,
                          public ::testing::WithParamInterface<InjectedFault> {};

TEST_P(InjectedFaultTest, EveryFatalEndReportsFailure) {
    const InjectedFault& fault = GetParam();
    create_database();
    store(key_of("G", "A"), "record");
    set_text(request_.IO_KEY, key_of("G", "A"));
    set_data("changed");
    faults_[fault.failing_operation] = fault.status;
    set_text(request_.IO_STATUS, "    ");
    call(fault.operation_code);
    EXPECT_EQ(status(), "CRER");
    EXPECT_EQ(error_code(), fault.error_code);
    faults_.clear();
    // Whatever failed, the file was closed and the next request starts afresh.
    EXPECT_EQ(call("IOGR").front(), "open");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InjectedFaultTest,
    ::testing::Values(
        InjectedFault{"IOOF", "open", FileStatus{{'3', '0'}}, "0048"},
        InjectedFault{"IOGR", "open", storage::file_status::system_failure(5), "0005"},
        InjectedFault{"IOGR", "read", storage::file_status::system_failure(10), "0010"},
        InjectedFault{"IOGR", "read", FileStatus{{'4', '7'}}, "0055"},
        InjectedFault{"IOAR", "write", FileStatus{{'2', '1'}}, "0049"},
        InjectedFault{"IOCR", "rewrite", FileStatus{{'2', '4'}}, "0052"},
        InjectedFault{"IOAR", "write", FileStatus{{'4', '4'}}, "0052"},
        InjectedFault{"IODR", "delete", FileStatus{{'9', 1}}, "0001"},
        InjectedFault{"IOGN", "next", FileStatus{{'1', '4'}}, "0052"}));

TEST_F(KviortnTest, EndlessWriteRewriteSwitchingIsBounded) {
    create_database();
    faults_["write"] = storage::file_status::DUPLICATE_KEY;
    faults_["rewrite"] = storage::file_status::RECORD_NOT_FOUND;
    set_text(request_.IO_KEY, key_of("G", "A"));
    set_data("value");
    const Log log = call("IOAR");
    EXPECT_EQ(status(), "CRER");
    EXPECT_LE(
        std::count(log.begin(), log.end(), "write") + std::count(log.begin(), log.end(), "rewrite"),
        8);
}

TEST_F(KviortnTest, RequestsBeyondTheLimitsAreRefusedWithoutFileAccess) {
    create_database();
    struct Case {
        const char* code;
        std::uint32_t length;
        std::uint32_t start;
        bool null_buffer;
    };
    const Case cases[] = {
        {"IOAR", 1001, 1, false}, {"IOCR", 10, 0, false},  {"IOAR", 10, 12, false},
        {"IOAR", 10, 1, true},    {"IOGR", 1000, 1, true}, {"IODK", 1000, 1, true},
    };
    for (const Case& c : cases) {
        set_text(request_.IO_KEY, key_of("G", "A"));
        set_record_length(request_, c.length);
        set_compare_start(request_, c.start);
        set_record_ptr(request_, c.null_buffer ? nullptr : buffer_.data());
        set_text(request_.IO_STATUS, "    ");
        EXPECT_EQ(call(c.code), Log{}) << c.code << " " << c.length << " " << c.start;
        EXPECT_EQ(status(), "CRER");
        EXPECT_EQ(error_code(), "0052");
    }
    set_record_ptr(request_, buffer_.data());
    set_compare_start(request_, 11);
    set_data(std::string(10, 'k'));
    call("IOAR");
    EXPECT_EQ(status(), "    ") << "a compare start of length + 1 is within the limits";
}

}  // namespace
}  // namespace kv::dbio
