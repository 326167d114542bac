// Reads that the handler serves from a snapshot kept open between requests, and from a walk
// kept stepping between reads next / previous: whatever another opener commits in between
// (in this process or another), the next read returns the file as it is then.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

const FileStatus OK = file_status::SUCCESS;

// A new database holding A, C and E (length 100), open twice: a reader and another opener.
class ReadingSnapshotTest : public DatabaseTest {
  protected:
    // Records are stored before either opener exists, so both openers start with no position.
    void SetUp() override {
        DatabaseTest::SetUp();
        store({"A", "C", "E"});
        reader_ = open_database();
        other_ = open_database();
    }

    // Reads before and after the other opener's changes.
    std::unique_ptr<IndexedFile> reader_;
    // Commits changes between the reader's reads.
    std::unique_ptr<IndexedFile> other_;
};

// Exposes ReadingSnapshotTest to the table-driven test below, so each case can build its own
// fixture object and get its own database and openers. TestBody must be defined because gtest
// declares it pure virtual; it is never run here.
class SnapshotCaseTest : public ReadingSnapshotTest {
    void TestBody() override {}

  public:
    // SetUp is protected, so prepare is the way to run it on a fixture built by hand.
    void prepare() { SetUp(); }
    IndexedFile& reader() { return *reader_; }
    IndexedFile& other() { return *other_; }
};

using Reads = std::function<FileStatus(IndexedFile&, RecordArea&)>;

// Plain step functions with the Reads signature, so they can sit in the case table next to by_key.
FileStatus next(IndexedFile& file, RecordArea& area) { return file.read_next(area); }
FileStatus previous(IndexedFile& file, RecordArea& area) { return file.read_previous(area); }
// The key is captured as a string_view, so it must outlive the returned function. The string
// literals in the case table do.
Reads by_key(std::string_view key) {
    return [key](IndexedFile& file, RecordArea& area) {
        area = key_area(key);
        return file.read_by_key(area);
    };
}

// Each case reads a few times, lets the other opener commit, and reads once more. The last read
// must reflect the commit. Example: the reader stands on A, C is deleted, and read next gives E
// with its original length of 100.
TEST(ReadingSnapshot, AReadAfterAnotherOpenersCommitSeesIt) {
    struct Case {
        const char* description;
        std::vector<Reads> before;  // the reader's reads before the change, each "00"
        std::function<FileStatus(IndexedFile&)> change;
        Reads read;
        FileStatus expected;
        std::string_view key;  // of the record read, when "00"
        std::size_t length;    // of the record read, when "00"
    };
    // The reader's first read after the open runs alone; from the second on, reads share a
    // snapshot, so every case reads at least twice before the change.
    const std::vector<Case> cases = {
        {"rewrite of the next record during a walk",
         {next, next},
         [](IndexedFile& f) { return f.rewrite(make_record("E", 70)); },
         next,
         OK,
         "E",
         70},
        {"delete of the next record during a walk",
         {by_key("A"), next},
         [](IndexedFile& f) { return f.erase(key_area("E")); },
         next,
         file_status::END_OF_FILE,
         "",
         0},
        {"delete of the record a walk would start on",
         {by_key("C"), by_key("A")},
         [](IndexedFile& f) { return f.erase(key_area("C")); },
         next,
         OK,
         "E",
         100},
        {"write of a key the walk has not reached",
         {next, next},
         [](IndexedFile& f) { return f.write(make_record("D", 60)); },
         next,
         OK,
         "D",
         60},
        {"write past the last record after the walk reached it",
         {next, next, next},
         [](IndexedFile& f) { return f.write(make_record("F", 60)); },
         next,
         OK,
         "F",
         60},
        {"write of a key below during a walk backwards",
         {by_key("E"), previous},
         [](IndexedFile& f) { return f.write(make_record("B", 60)); },
         previous,
         OK,
         "B",
         60},
        {"rewrite of a record read before",
         {by_key("A"), by_key("C")},
         [](IndexedFile& f) { return f.rewrite(make_record("A", 70)); },
         by_key("A"),
         OK,
         "A",
         70},
        {"delete of a record read before",
         {by_key("C"), by_key("A")},
         [](IndexedFile& f) { return f.erase(key_area("C")); },
         by_key("C"),
         file_status::RECORD_NOT_FOUND,
         "",
         0},
        {"write of a key not found before",
         {by_key("A"), by_key("C")},
         [](IndexedFile& f) { return f.write(make_record("D", 60)); },
         by_key("D"),
         OK,
         "D",
         60},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        // A new fixture object per case, so no case sees another case's records or positions.
        SnapshotCaseTest files;
        files.prepare();
        RecordArea area;
        // Every read before the change must succeed; otherwise the case does not set up what it
        // describes.
        for (const Reads& read : test.before) ASSERT_EQ(read(files.reader(), area), OK);
        ASSERT_EQ(test.change(files.other()), OK);
        // The same area is reused. read_next and read_previous go by the reader's position, while
        // by_key writes its own key into the area first.
        FileStatus status = test.read(files.reader(), area);
        EXPECT_EQ(status, test.expected) << status.to_string();
        // The record is compared only when both sides are OK, so a wrong status does not also
        // produce a misleading record mismatch.
        if (test.expected == OK && status == OK) {
            EXPECT_TRUE(same_record(area, make_record(test.key, test.length)))
                << key_text(area) << " " << area.length;
        }
    }
}

// The commit comes from a separate process with its own handler. The reader has walked to C, the
// child rewrites E to length 70, and the reader's next step must return that version.
TEST_F(ReadingSnapshotTest, AReadAfterAnotherProcessCommitsSeesIt) {
    RecordArea area;
    ASSERT_EQ(reader_->read_next(area), OK);
    ASSERT_EQ(reader_->read_next(area), OK);
    ASSERT_EQ(key_text(area), "C");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = make_indexed_file();
        // A failed step short-circuits the rest, and the child exits with 1. _exit ends the child
        // without running exit handlers or static destructors inherited from the parent.
        bool done = writer->open(database_) == OK && writer->rewrite(make_record("E", 70)) == OK &&
                    writer->close() == OK;
        ::_exit(done ? 0 : 1);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    // Only a normal exit with status 0 shows that the child's rewrite committed.
    ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    ASSERT_EQ(reader_->read_next(area), OK);
    EXPECT_TRUE(same_record(area, make_record("E", 70)));
}

// The second read puts the reader in the snapshot kept between requests. All 50 commits by other_
// must still go through, and the reader's later walk must see the last of them.
TEST_F(ReadingSnapshotTest, AnIdleReaderDoesNotHoldUpWritersOrTheirCommits) {
    RecordArea area;
    area = key_area("A");
    ASSERT_EQ(reader_->read_by_key(area), OK);
    area = key_area("A");
    ASSERT_EQ(reader_->read_by_key(area), OK);
    for (int i = 0; i < 50; ++i) {
        // The lengths run from 60 to 109, and each commit replaces the one before it.
        ASSERT_EQ(other_->rewrite(make_record("E", 60 + i)), OK) << i;
    }
    ASSERT_EQ(reader_->read_next(area), OK);
    // The walk continues from A, where the reads by key left the position.
    EXPECT_EQ(key_text(area), "C");
    ASSERT_EQ(reader_->read_next(area), OK);
    // 60 + 49 = 109, so only the final commit's length is visible.
    EXPECT_TRUE(same_record(area, make_record("E", 109)));
}

}  // namespace
}  // namespace kv::storage

namespace kv::storage {
namespace {

using namespace testing;

// The walk is paused for longer than HANDLER_STATEMENT_LIMIT and must then finish without an error
// or a lost record.
TEST_F(DatabaseTest, AWalkPausedLongerThanAStatementMayRunGoesOn) {
    // Enough records that the walk's statement passes SQLite's progress checks many times.
    {
        // The writer is scoped so that it is destroyed before the reader opens.
        auto writer = open_database();
        for (int i = 0; i < 300; ++i) {
            // The suffixes 1000 to 1299 all have four digits, so key order matches the order
            // written.
            ASSERT_EQ(writer->write(make_record("R" + std::to_string(1000 + i))), OK);
        }
    }
    auto reader = open_database();
    RecordArea area;
    ASSERT_EQ(reader->read_next(area), OK);
    ASSERT_EQ(reader->read_next(area), OK);
    // Sleeps 200 ms past HANDLER_STATEMENT_LIMIT, so the pause outlasts the limit.
    std::this_thread::sleep_for(HANDLER_STATEMENT_LIMIT + std::chrono::milliseconds(200));
    // Starts at 2 to count the two reads already made.
    int read = 2;
    FileStatus status = OK;
    while ((status = reader->read_next(area)) == OK) ++read;
    // The walk must end with END_OF_FILE, not with a failure caused by the pause.
    EXPECT_EQ(status, file_status::END_OF_FILE) << status.to_string();
    // Exactly 300 means no record was skipped or returned twice across the pause.
    EXPECT_EQ(read, 300);
}

}  // namespace
}  // namespace kv::storage
