// A new database is sealed only when it holds exactly the records it was meant to hold, and
// whatever fails, nothing of it is left behind.
#include "storage/new_database.h"

#include <gtest/gtest.h>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_file_format.h"

namespace kv::storage {
namespace {

using namespace testing;

TEST(NewDatabase, ASealCountsTheRecordsBackAndRefusesAnyOtherNumber) {
    ScratchDirectory directory;
    const std::string final_name = directory.file("KV.DAT");
    for (const std::size_t expected : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(expected);
        NewDatabase database(final_name);
        ASSERT_TRUE(database.build());
        const std::string second_key = "x'01" + std::string(98, '0') + "'";
        ASSERT_EQ(run_sql(database.name(),
                          "INSERT INTO kv_record VALUES(zeroblob(50), 60, zeroblob(10));"
                          "INSERT INTO kv_record VALUES(" +
                              second_key + ", 50, x'');"),
                  "");
        EXPECT_EQ(database.seal(expected).message(),
                  "it holds 2 records instead of " + std::to_string(expected));
    }
    // Every refused file went with its object: nothing but the directory is left.
    EXPECT_TRUE(directory_snapshot(directory.path()).empty());

    NewDatabase database(final_name);
    ASSERT_TRUE(database.build());
    ASSERT_EQ(run_sql(database.name(), "INSERT INTO kv_record VALUES(zeroblob(50), 50, x'');"), "");
    ASSERT_TRUE(database.seal(1));
    EXPECT_TRUE(database.place_new());
    EXPECT_EQ(query_text(final_name, "SELECT count(*) FROM kv_record"), "1");
}

}  // namespace
}  // namespace kv::storage
