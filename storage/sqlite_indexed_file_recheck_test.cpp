// The handler's checks after a read has taken a record lock that it had to wait for: another
// opener held the record, changed or deleted it and let it go exactly while the read waited.
// The read must hand over the record as it is once the lock is held, never what it had found
// before (a snapshot that the change overtook, a row the walk had already stepped to, a key
// found before the record went).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

const FileStatus OK = file_status::SUCCESS;

using Step = std::function<FileStatus(IndexedFile&, RecordArea&)>;

FileStatus next(IndexedFile& file, RecordArea& area) { return file.read_next(area); }
Step by_key(std::string_view key) {
    return [key](IndexedFile& file, RecordArea& area) {
        area = key_area(key);
        return file.read_by_key(area);
    };
}
Step start_at(std::string_view key) {
    return
        [key](IndexedFile& file, RecordArea&) { return file.start_not_less_than(key_area(key)); };
}

// A new database holding A, C and E (length 100), in a directory of its own.
struct ThreeRecords {
    ScratchDirectory directory;
    std::string database = directory.file("KV.DAT");

    ThreeRecords() {
        EXPECT_TRUE(create_indexed_file(database));
        SqliteIndexedFile writer(TEST_WAIT_LIMIT);
        EXPECT_EQ(writer.open(database), OK);
        for (std::string_view key : {"A", "C", "E"}) {
            EXPECT_EQ(writer.write(make_record(key)), OK) << key;
        }
    }
};

TEST(LockWaitedForByARead, TheReadGivesTheRecordAsItIsOnceTheLockIsHeld) {
    struct Case {
        const char* check;         // what the read must notice
        std::vector<Step> before;  // the reader's operations before, each "00"
        std::string_view held;     // the record the other opener holds locked meanwhile
        std::function<FileStatus(IndexedFile&)> change;  // its change while the read waits
        Step read;
        FileStatus expected;
        std::string_view key;  // of the record read, when "00"
        std::size_t length;    // of the record read, when "00"
    };
    // From the second read in a row the reader reads in a snapshot kept open between reads;
    // the first read after a start runs alone.
    const std::vector<Case> cases = {
        {"a read by key in the snapshot: a commit overtook the snapshot",
         {by_key("A"), by_key("C")},
         "E",
         [](IndexedFile& f) { return f.rewrite(make_record("E", 70)); },
         by_key("E"),
         OK,
         "E",
         70},
        {"a read by key in the snapshot: the record was deleted",
         {by_key("A"), by_key("C")},
         "E",
         [](IndexedFile& f) { return f.erase(key_area("E")); },
         by_key("E"),
         file_status::RECORD_NOT_FOUND,
         "",
         0},
        {"a walk: a commit overtook the row it stepped to",
         {next, next},
         "E",
         [](IndexedFile& f) { return f.rewrite(make_record("E", 70)); },
         next,
         OK,
         "E",
         70},
        {"a read next alone: the record found was deleted before it was fetched",
         {start_at("B")},
         "C",
         [](IndexedFile& f) { return f.erase(key_area("C")); },
         next,
         OK,
         "E",
         100},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.check);
        ThreeRecords file;
        SqliteIndexedFile other(TEST_WAIT_LIMIT);
        ASSERT_EQ(other.open(file.database), OK);
        RecordArea held = key_area(test.held);
        ASSERT_EQ(other.read_by_key(held), OK);

        // The other opener changes the record and closes, giving its lock up, at the moment
        // the reader first finds the lock held.
        int waits = 0;
        HandlerSeams seams;
        seams.on_lock_wait = [&] {
            if (waits++ > 0) return;
            EXPECT_EQ(test.change(other), OK);
            EXPECT_EQ(other.close(), OK);
        };
        SqliteIndexedFile reader(TEST_WAIT_LIMIT, std::move(seams));
        ASSERT_EQ(reader.open(file.database), OK);
        RecordArea area;
        for (const Step& step : test.before) ASSERT_EQ(step(reader, area), OK);

        const FileStatus status = test.read(reader, area);
        EXPECT_EQ(waits, 1) << "the read did not wait for the other opener's lock";
        EXPECT_EQ(status, test.expected);
        if (test.expected == OK && status == OK) {
            EXPECT_TRUE(same_record(area, make_record(test.key, test.length)))
                << key_text(area) << " " << area.length;
        }
    }
}

}  // namespace
}  // namespace kv::storage
