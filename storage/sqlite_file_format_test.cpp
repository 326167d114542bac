// Creating a maintenance database: what the new file says about itself, and that creation
// never touches an existing name and leaves nothing behind when it fails.
#include "storage/sqlite_file_format.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/indexed_file_test_support.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Code = platform::Status::Code;

TEST(CreateIndexedFile, MakesAnEmptySelfDescribingDatabaseAndNothingElse) {
    ScratchDirectory directory;
    std::string path = directory.file("KV.DAT");
    const auto outcome = create_indexed_file(path);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome.error(), "");
    auto entries = directory_snapshot(directory.path());
    // Exactly one entry means the create left nothing beside the database itself, such as a
    // temporary or journal file.
    EXPECT_EQ(entries.size(), 1u) << "no temporary file is left beside the database";
    EXPECT_EQ(entries.count("KV.DAT"), 1u);

    struct Fact {
        const char* query;
        const char* value;
    };
    // Each fact is a query whose text result must match: 1263944770 is DATABASE_APPLICATION_ID
    // (0x4B564442) in decimal, and group_concat joins the six definition columns, so ('indexed',
    // 50, 1052, 0, 50, 1) gives "indexed50-1052@0+50:1" and a second row would add a
    // comma-separated part and fail.
    const std::vector<Fact> facts = {
        {"PRAGMA application_id", "1263944770"},
        {"PRAGMA user_version", "1"},
        {"PRAGMA page_size", "8192"},
        {"PRAGMA journal_mode", "wal"},
        {"PRAGMA integrity_check", "ok"},
        {"SELECT count(*) FROM kv_record", "0"},
        {"SELECT group_concat(organisation || min_record_length || '-' || max_record_length || '@' "
         "||"
         " key_offset || '+' || key_length || ':' || key_unique) FROM kv_file_definition",
         "indexed50-1052@0+50:1"},
        {"SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE type = 'table'"
         " ORDER BY name)",
         "kv_file_definition,kv_record"},
    };
    for (const Fact& fact : facts) {
        EXPECT_EQ(query_text(path, fact.query), fact.value) << fact.query;
    }
}

TEST(CreateIndexedFile, TableChecksRefuseRowsThatBreakTheDefinition) {
    ScratchDirectory directory;
    std::string path = directory.file("KV.DAT");
    ASSERT_TRUE(create_indexed_file(path));
    // printf pads 'K' to 50 characters and the CAST makes it a BLOB, so this is a key that meets
    // the definition.
    const std::string key = "CAST(printf('%-50s', 'K') AS BLOB)";
    // Each row breaks one rule: a 49-byte key, length 49 or 1053 outside 50..1052, length 60 with
    // only 9 body bytes, a TEXT body with a matching length 53, a TEXT key, a NULL length, a NULL
    // body.
    const std::vector<std::string> rows = {
        "zeroblob(49), 50, x''",   key + ", 49, x''",   key + ", 1053, zeroblob(1003)",
        key + ", 60, zeroblob(9)", key + ", 53, 'abc'", "printf('%-50s', 'K'), 50, x''",
        key + ", NULL, x''",       key + ", 50, NULL",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        EXPECT_NE(run_sql(path, "INSERT INTO kv_record VALUES(" + row + ")"), "");
    }
    // Length 52 is 50 plus the 2-byte body, so this row meets every check and run_sql returns no
    // message.
    EXPECT_EQ(run_sql(path, "INSERT INTO kv_record VALUES(" + key + ", 52, x'0001')"), "");
}

struct ExistingCase {
    const char* description;
    // Puts something at the path before the create is tried.
    std::function<void(const std::string& path)> make;
};

TEST(CreateIndexedFile, NeverTouchesAnExistingName) {
    const std::vector<ExistingCase> cases = {
        {"regular file", [](const std::string& path) { write_file_bytes(path, "precious"); }},
        {"zero-byte file", [](const std::string& path) { write_file_bytes(path, ""); }},
        {"maintenance database",
         [](const std::string& path) {
             // A real database holding the record KEEP, so that any replacement of it would show
             // in the snapshot.
             ASSERT_TRUE(create_indexed_file(path));
             SqliteIndexedFile file;
             ASSERT_EQ(file.open(path), file_status::SUCCESS);
             ASSERT_EQ(file.write(make_record("KEEP")), file_status::SUCCESS);
         }},
        {"directory", [](const std::string& path) { fs::create_directory(path); }},
        {"dangling symbolic link",
         [](const std::string& path) { fs::create_symlink(path + ".nowhere", path); }},
    };
    for (const ExistingCase& test : cases) {
        SCOPED_TRACE(test.description);
        ScratchDirectory directory;
        std::string path = directory.file("KV.DAT");
        test.make(path);
        // Removed in every case (nothing happens when it is absent), so the snapshot holds only
        // what make put there.
        fs::remove(path + "-lock");
        auto before = directory_snapshot(directory.path());

        const auto outcome = create_indexed_file(path);
        EXPECT_EQ(outcome.status().code(), Code::ALREADY_EXISTS);
        EXPECT_NE(outcome.error().find(path), std::string::npos) << outcome.error();
        // The directory must be just as it was: nothing added, removed or replaced.
        EXPECT_TRUE(directory_snapshot(directory.path()) == before);
    }
}

TEST(CreateIndexedFile, FailureNamesTheFileAndLeavesNothing) {
    ScratchDirectory directory;
    // The parent directory does not exist, so creation fails and the scratch directory must stay
    // empty.
    std::string path = directory.file("no-such-directory/KV.DAT");
    auto outcome = create_indexed_file(path);
    EXPECT_EQ(outcome.status().code(), Code::FAILED);
    EXPECT_NE(outcome.error().find(path), std::string::npos) << outcome.error();
    EXPECT_TRUE(directory_snapshot(directory.path()).empty());

    // An empty name also fails, with some message.
    outcome = create_indexed_file("");
    EXPECT_EQ(outcome.status().code(), Code::FAILED);
    EXPECT_NE(outcome.error(), "");
}

TEST(CreateIndexedFile, RunningOutOfSpaceHalfwayLeavesNothing) {
    // A file size limit below one database makes SQLite's writes fail part way through.
    ScratchDirectory directory;
    std::string path = directory.file("KV.DAT");
    // The limit is set inside the child, whose exit code reports the outcome, so the test process
    // keeps its own limit.
    ChildProcess child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            10000, 10000
        };
        // Exit 2 tells a refused limit apart from a wrong create outcome, which exits 1.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const auto outcome = create_indexed_file(path);
        bool named = outcome.error().find(path) != std::string::npos;
        return outcome.status().code() == Code::FAILED && named ? 0 : 1;
    });
    ASSERT_TRUE(child.started());
    int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the create did not fail with a message naming the file";
    // The failed create must remove everything it had written.
    EXPECT_TRUE(directory_snapshot(directory.path()).empty());
}

}  // namespace
}  // namespace kv::storage
