// A guarded connection runs nothing that a file stores and stops a statement that runs too
// long, whatever the file makes it do.
#include "storage/guarded_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "storage/indexed_file_test_support.h"

namespace kv::storage {
namespace {

using namespace testing;
using namespace std::chrono_literals;

int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

TEST(GuardedConnection, StopsAStatementThatNeverEnds) {
    GuardedConnection connection(200ms);
    ASSERT_TRUE(connection.open(":memory:", SQLITE_OPEN_READWRITE, 0ms));
    const auto started = std::chrono::steady_clock::now();
    connection.arm_statement_deadline();
    const int result = run(connection.get(),
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                           "SELECT count(*) FROM n");
    EXPECT_EQ(result, SQLITE_INTERRUPT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "it was not stopped";
    connection.arm_statement_deadline();
    EXPECT_EQ(run(connection.get(), "SELECT 1"), SQLITE_OK) << "the next statement runs";
}

// The time bound counts a statement's work, not the time it waits for another program's write:
// a statement that waited longer than its limit and then works briefly is not stopped.
TEST(GuardedConnection, TimeSpentWaitingForAnotherWriterDoesNotCount) {
    ScratchDirectory directory;
    const std::string path = directory.file("busy.db");
    ASSERT_EQ(run_sql(path, "PRAGMA journal_mode = WAL; CREATE TABLE t(x);"), "");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(run(other, "BEGIN IMMEDIATE"), SQLITE_OK);
    std::thread committer([other] {
        std::this_thread::sleep_for(600ms);
        run(other, "COMMIT");
    });

    GuardedConnection connection(200ms);
    ASSERT_TRUE(connection.open(path, SQLITE_OPEN_READWRITE, 5s));
    connection.arm_statement_deadline();
    // Thousands of steps after the wait, so that the bound is checked many times.
    EXPECT_EQ(run(connection.get(),
                  "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                  "WHERE i < 5000) SELECT i FROM n"),
              SQLITE_OK);
    committer.join();
    sqlite3_close(other);
    ASSERT_TRUE(connection.close());
    EXPECT_EQ(query_text(path, "SELECT count(*) FROM t"), "5000");
}

TEST(GuardedConnection, StoredTriggersAndViewsDoNotRun) {
    ScratchDirectory directory;
    const std::string path = directory.file("other.db");
    ASSERT_EQ(run_sql(path,
                      "CREATE TABLE t(x); CREATE TABLE copied(x);"
                      "CREATE TRIGGER copy AFTER INSERT ON t BEGIN "
                      "INSERT INTO copied VALUES(NEW.x); END;"
                      "CREATE VIEW v AS SELECT * FROM t;"),
              "");
    GuardedConnection connection(1s);
    ASSERT_TRUE(connection.open(path, SQLITE_OPEN_READWRITE, 0ms));
    EXPECT_EQ(run(connection.get(), "INSERT INTO t VALUES(1)"), SQLITE_OK);
    EXPECT_NE(run(connection.get(), "SELECT * FROM v"), SQLITE_OK) << "a view was read";
    EXPECT_NE(run(connection.get(), "PRAGMA writable_schema = 1; DELETE FROM sqlite_schema"),
              SQLITE_OK)
        << "defensive mode is off";
    ASSERT_TRUE(connection.close());
    EXPECT_EQ(query_text(path, "SELECT count(*) FROM copied"), "0") << "the trigger ran";
}

}  // namespace
}  // namespace kv::storage
