// A process killed while it changes the file: the file stays intact and keeps every change
// that returned "00".
#include <gtest/gtest.h>

#include <map>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;

// The change number n of the workload: mostly writes of new keys, with rewrites (to another
// length) and deletes of keys written shortly before.
struct Change {
    enum Kind { WRITE, REWRITE, DELETE } kind;
    RecordArea record;
};

std::string workload_key(long number) { return "CRASH " + std::to_string(number); }

Change change_number(long n) {
    std::size_t length = MIN_RECORD_LENGTH + static_cast<std::size_t>(n * 37 % 1003);
    switch (n % 5) {
        case 3:
            return {Change::REWRITE, make_record(workload_key(n - 3), MAX_RECORD_LENGTH - n % 700,
                                                 static_cast<unsigned>(n))};
        case 4:
            return {Change::DELETE, key_area(workload_key(n - 3))};
        default:
            return {Change::WRITE, make_record(workload_key(n), length, static_cast<unsigned>(n))};
    }
}

FileStatus apply(IndexedFile& file, const Change& change) {
    switch (change.kind) {
        case Change::WRITE:
            return file.write(change.record);
        case Change::REWRITE:
            return file.rewrite(change.record);
        case Change::DELETE:
            return file.erase(change.record);
    }
    return file_status::system_failure(0);
}

using Content = std::map<std::string, RecordArea>;  // by key bytes

std::string key_bytes(const RecordArea& area) {
    return std::string(reinterpret_cast<const char*>(area.bytes.data()), KEY_LENGTH);
}

// What the file holds after the first count changes.
Content expected_after(long count) {
    Content content;
    for (long n = 0; n < count; ++n) {
        Change change = change_number(n);
        if (change.kind == Change::DELETE) {
            content.erase(key_bytes(change.record));
        } else {
            content[key_bytes(change.record)] = change.record;
        }
    }
    return content;
}

bool same_content(const Content& a, const Content& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, record] : a) {
        auto other = b.find(key);
        if (other == b.end() || !same_record(record, other->second)) return false;
    }
    return true;
}

// Child: applies changes until killed, reporting the number of each that returned "00".
int run_changes(const std::string& database, Pipe& acknowledgements) {
    SqliteIndexedFile file;
    if (file.open(database) != file_status::SUCCESS) return 1;
    for (long n = 0;; ++n) {
        if (apply(file, change_number(n)) != file_status::SUCCESS) return 2;
        if (!acknowledgements.send(&n, sizeof n)) return 3;
    }
}

class KilledWriterTest : public DatabaseTest {};

TEST_F(KilledWriterTest, KeepsEveryAcknowledgedChangeAndStaysIntact) {
    for (long kill_after : {1L, 40L, 333L, 1500L, 3100L}) {
        SCOPED_TRACE("killed after " + std::to_string(kill_after) + " changes");
        ASSERT_EQ(run_sql(database_, "DELETE FROM kv_record"), "");  // each round starts afresh
        Pipe acknowledgements;
        std::string database = database_;
        ChildProcess child([&] {
            acknowledgements.close_read();
            return run_changes(database, acknowledgements);
        });
        ASSERT_TRUE(child.started());
        acknowledgements.close_write();
        long number = 0;
        long seen = 0;
        while (seen < kill_after && acknowledgements.receive(&number, sizeof number)) ++seen;
        child.kill_now();
        while (acknowledgements.receive(&number, sizeof number)) ++seen;  // sent before death
        int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        long acknowledged = number + 1;  // changes 0 .. number returned "00"

        EXPECT_EQ(query_text(database_, "PRAGMA integrity_check"), "ok");
        SqliteIndexedFile file;
        ASSERT_EQ(file.open(database_), file_status::SUCCESS);
        Content found;
        RecordArea area;
        while (file.read_next(area) == file_status::SUCCESS) found[key_bytes(area)] = area;
        // The change in flight when the kill came may or may not have been made.
        EXPECT_TRUE(same_content(found, expected_after(acknowledged)) ||
                    same_content(found, expected_after(acknowledged + 1)))
            << found.size() << " records after " << acknowledged << " acknowledged changes";
        ASSERT_EQ(file.close(), file_status::SUCCESS);
    }
}

}  // namespace
}  // namespace kv::storage
