// kvdb on a server table, in-process, on the test server (storage/test_server_support.h): create
// --server and link, what they refuse with nothing changed, the other commands through a link,
// restore in one transaction, and the messages for a link that cannot be followed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/indexed_file_test_support.h"
#include "storage/server_link.h"
#include "storage/test_server_support.h"
#include "tests/dump_without_identity.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using storage::testing::TestServer;
using testing::CommandRun;

// Two distinct 50-character keys, each made of 49 repeated letters and a digit; dump_of also uses
// each key as its record's data.
const std::string KEY_A = std::string(49, 'a') + "1";
const std::string KEY_B = std::string(49, 'b') + "2";

// Builds dump text in the form the dump command prints: a header line, then one line per key with
// tag 7 and the key as data, in the order given, so repeats and order come through unchanged.
std::string dump_of(std::initializer_list<std::string> keys) {
    std::string dump = "# kvdb dump 1\n";
    for (const std::string& key : keys) dump += "key=\"" + key + "\" tag=7 data=\"" + key + "\"\n";
    return dump;
}

// Runs commands in-process against a table on the test server; every test starts with a new table
// name in table_.
class ServerCommandsTest : public testing::InProcessCommandTest {
  protected:
    void SetUp() override {
        KV_REQUIRE_TEST_SERVER(server);
        InProcessCommandTest::SetUp();
        // table_ is the name every helper call below builds its tables from, adding suffixes such
        // as _other or _gone for extra ones.
        table_ = TestServer::new_table_name();
    }

    // Creates a database file linked to a new server table; the messages below give its service as
    // kvtest.
    CommandRun create(const std::string& file, const std::string& table) {
        CreateOptions options;
        options.file = file;
        options.server = storage::testing::TEST_SERVICE;
        options.table = table;
        return run(run_create, options);
    }

    // service defaults to the test service; the refusal cases pass another one to reach the
    // service-name check.
    CommandRun link(const std::string& file, const std::string& table,
                    const std::string& service = storage::testing::TEST_SERVICE) {
        LinkOptions options;
        options.file = file;
        options.service = service;
        options.table = table;
        return run(run_link, options);
    }

    CommandRun dump(const std::string& file) {
        DumpOptions options;
        options.file = file;
        return run(run_dump, options);
    }

    // Restores dump_file into the database that file names; for a link, the records go to the
    // server table.
    CommandRun restore(const std::string& dump_file, const std::string& file) {
        RestoreOptions options;
        options.dump = dump_file;
        options.file = file;
        return run(run_restore, options);
    }

    std::string table_;
};

// Create writes only a link file, and a record restored through that link shows up through a
// second link to the same table.
TEST_F(ServerCommandsTest, CreateMakesTheTableAndTheLinkThatOtherDirectoriesLinkTo) {
    const CommandRun created = create("KV.DAT", table_);
    ASSERT_EQ(created.exit_status, EXIT_OK) << created.errors;
    EXPECT_EQ(created.output, "Created an empty maintenance database: KV.DAT, linked to table " +
                                  table_ + " of service kvtest\n");
    // The created file is just a three-line link naming service and table, not a database of its
    // own.
    EXPECT_EQ(storage::testing::file_bytes(path("KV.DAT")),
              "kvdb server link, version 1\nservice=kvtest\ntable=" + table_ + "\n");
    std::filesystem::create_directory(path("bay2"));
    // A second link, in another directory, to the same table; the restore below is read back
    // through it.
    const CommandRun linked = link("bay2/KV.DAT", table_);
    ASSERT_EQ(linked.exit_status, EXIT_OK) << linked.errors;
    EXPECT_EQ(linked.output, "Linked bay2/KV.DAT to table " + table_ + " of service kvtest\n");

    // A record stored through one link is read through the other.
    storage::testing::write_file_bytes(path("one.txt"), dump_of({KEY_A}));
    ASSERT_EQ(restore("one.txt", "KV.DAT").exit_status, EXIT_OK);
    // The comparison leaves out the identity record, which check still counts below.
    EXPECT_EQ(tests::without_identity(dump("bay2/KV.DAT").output), dump_of({KEY_A}));
    CheckOptions check;
    check.file = "bay2/KV.DAT";
    const CommandRun checked = run(run_check, check);
    EXPECT_EQ(checked.exit_status, EXIT_OK) << checked.errors;
    // Its record and the identity record that create gave the new database.
    EXPECT_NE(checked.output.find("records read through the database routine: 2"),
              std::string::npos)
        << checked.output;
}

// Every case below is refused before anything is written: a bad name fails with EXIT_USAGE, and a
// clash with an existing file or table fails with EXIT_FAILED.
TEST_F(ServerCommandsTest, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(create("KV.DAT", table_).exit_status, EXIT_OK);
    // A table the server has but that is not marked as a maintenance database, for the refusals
    // that check that mark.
    ASSERT_EQ(storage::testing::run_server_sql("CREATE TABLE \"" + table_ + "_other\" (x int)"),
              "");
    // An ordinary file that create and link must not overwrite.
    storage::testing::write_file_bytes(path("EXISTING.DAT"), "kept");
    const struct {
        const char* what;
        std::function<CommandRun()> command;
        int exit_status;
        std::string errors;
    } cases[] = {
        {"create over a file", [&] { return create("EXISTING.DAT", table_ + "_new"); }, EXIT_FAILED,
         "kvdb create: EXISTING.DAT already exists; nothing was changed. Choose another name "
         "or remove the file first.\n"},
        {"link over a file", [&] { return link("EXISTING.DAT", table_); }, EXIT_FAILED,
         "kvdb link: EXISTING.DAT already exists; nothing was changed. Choose another name or "
         "remove the file first.\n"},
        {"create of a table that exists", [&] { return create("NEW.DAT", table_); }, EXIT_FAILED,
         "kvdb create: table " + table_ +
             " of service kvtest already exists and is a maintenance database; nothing was "
             "changed. Link to it with: kvdb link kvtest --table " +
             table_ + " NEW.DAT\n"},
        {"create of a table that is not ours", [&] { return create("NEW.DAT", table_ + "_other"); },
         EXIT_FAILED,
         "kvdb create: table " + table_ +
             "_other of service kvtest already exists and is not a maintenance database (its "
             "comment does not mark it as a maintenance database); nothing was changed. "
             "Name another table with --table NAME\n"},
        {"link to a missing table", [&] { return link("NEW.DAT", table_ + "_missing"); },
         EXIT_FAILED,
         "kvdb link: service kvtest has no table " + table_ +
             "_missing; make one with: kvdb create --server kvtest --table " + table_ +
             "_missing NEW.DAT\n"},
        {"link to a table that is not ours", [&] { return link("NEW.DAT", table_ + "_other"); },
         EXIT_FAILED,
         "kvdb link: table " + table_ +
             "_other of service kvtest is not a maintenance database (its comment does not "
             "mark it as a maintenance database); nothing was changed\n"},
        {"a service name with a space", [&] { return link("NEW.DAT", table_, "a b"); }, EXIT_USAGE,
         "kvdb link: a b: a service name may not hold spaces, control characters, '=', '[' or "
         "']'; see kvdb link --help\n"},
        {"a table name too long", [&] { return link("NEW.DAT", std::string(64, 't')); }, EXIT_USAGE,
         "kvdb link: " + std::string(64, 't') +
             ": a table name is at most 63 bytes; see kvdb link --help\n"},
    };
    // Each case is judged on its exit status, its exact error text, empty output and a directory
    // snapshot equal to the one taken before it.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto before = storage::testing::directory_snapshot(directory_.path());
        const CommandRun result = test.command();
        EXPECT_EQ(result.exit_status, test.exit_status);
        EXPECT_EQ(result.errors, test.errors);
        EXPECT_EQ(result.output, "");
        EXPECT_TRUE(storage::testing::directory_snapshot(directory_.path()) == before);
    }
    // The create refused over EXISTING.DAT must also leave the server without its _new table.
    EXPECT_EQ(storage::testing::server_query_text("SELECT count(*)::text FROM pg_class WHERE "
                                                  "relname = '" +
                                                  table_ + "_new'"),
              "0")
        << "no table made";
}

// A restore into a server table either applies every record of a dump or none of them.
TEST_F(ServerCommandsTest, RestoreIsOneTransaction) {
    ASSERT_EQ(create("KV.DAT", table_).exit_status, EXIT_OK);
    storage::testing::write_file_bytes(path("one.txt"), dump_of({KEY_A}));
    ASSERT_EQ(restore("one.txt", "KV.DAT").exit_status, EXIT_OK);
    // A dump that repeats a key, far into it: refused with nothing changed.
    storage::testing::write_file_bytes(path("repeat.txt"), dump_of({KEY_B, KEY_B}));
    // The second KEY_B is refused and the whole restore rolls back, so KEY_A from the first
    // restore is still the only record besides the identity record.
    const CommandRun refused = restore("repeat.txt", "KV.DAT");
    EXPECT_EQ(refused.exit_status, EXIT_FAILED);
    EXPECT_NE(refused.errors.find("(nothing was restored)"), std::string::npos) << refused.errors;
    // The identity line is whatever follows the KEY_A line, since the dump here lists it after
    // KEY_A.
    const std::string identity_line = dump("KV.DAT").output.substr(dump_of({KEY_A}).size());
    EXPECT_TRUE(identity_line.starts_with("key=\"~KVDB           IDENTITY")) << identity_line;
    EXPECT_EQ(dump("KV.DAT").output, dump_of({KEY_A}) + identity_line);

    // The dump holds no identity: the table keeps the one it has, counted among the records.
    storage::testing::write_file_bytes(path("two.txt"), dump_of({KEY_B, KEY_A}));
    // Counted as 3: the two dump records plus the table's own identity record.
    const CommandRun restored = restore("two.txt", "KV.DAT");
    EXPECT_EQ(restored.exit_status, EXIT_OK) << restored.errors;
    EXPECT_EQ(restored.output, "Restored 3 records from two.txt into KV.DAT (table " + table_ +
                                   " of service kvtest)\n");
    // The dump gave KEY_B before KEY_A, yet the table dumps back with KEY_A first.
    EXPECT_EQ(dump("KV.DAT").output, dump_of({KEY_A, KEY_B}) + identity_line);
    EXPECT_EQ(storage::testing::file_bytes(path("KV.DAT")),
              "kvdb server link, version 1\nservice=kvtest\ntable=" + table_ + "\n")
        << "the link stays a link";

    // A dump with another database's identity: the table's own stays.
    const std::string foreign =
        "key=\"~KVDB           IDENTITY                          \" tag=0 "
        "data=\"00000000000000000000000000000000\"\n";
    // A dump carrying an identity record of its own: it is counted among the 2 records restored,
    // but the table's identity line stays as before.
    storage::testing::write_file_bytes(path("other.txt"), dump_of({KEY_A}) + foreign);
    const CommandRun kept = restore("other.txt", "KV.DAT");
    EXPECT_EQ(kept.output, "Restored 2 records from other.txt into KV.DAT (table " + table_ +
                               " of service kvtest) (keeping the identity of KV.DAT, not the "
                               "dump's)\n");
    EXPECT_EQ(dump("KV.DAT").output, dump_of({KEY_A}) + identity_line);
}

// Covers two links that are refused: one that others may write and one to a missing table.
TEST_F(ServerCommandsTest, ALinkThatCannotBeFollowedIsNamedInTheMessage) {
    ASSERT_EQ(create("KV.DAT", table_).exit_status, EXIT_OK);
    // Mode 0666 lets group and others write the link file, so following the link is refused.
    ASSERT_EQ(::chmod(path("KV.DAT").c_str(), 0666), 0);
    CommandRun result = dump("KV.DAT");
    EXPECT_EQ(result.exit_status, EXIT_FAILED);
    EXPECT_EQ(result.errors,
              "kvdb dump: KV.DAT cannot be opened (error code 0055: no permission to read and "
              "write it, or it is not a regular file): it is a link to a server table, but "
              "others may write it; a link is followed only when only its owner may write it "
              "(chmod go-w)\n");

    // A well-formed link naming a table the server does not have; the failure names that table.
    storage::testing::write_file_bytes(
        path("GONE.DAT"),
        "kvdb server link, version 1\nservice=kvtest\ntable=" + table_ + "_gone\n");
    result = dump("GONE.DAT");
    EXPECT_EQ(result.exit_status, EXIT_FAILED);
    EXPECT_EQ(result.errors,
              "kvdb dump: GONE.DAT cannot be opened: it links to "
              "table " +
                  table_ + "_gone of service kvtest, and the server has no table " + table_ +
                  "_gone\n");
}

}  // namespace
}  // namespace kv::tools
