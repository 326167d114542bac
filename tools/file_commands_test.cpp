// kvdb's commands that make, fill or replace whole files (create, load, restore, import, run),
// run in-process: what they refuse, told exactly and with nothing changed, and the round trip of
// dump, load and restore with its reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "storage/indexed_file_test_support.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"
#include "tools/database_identity.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

const std::string GOOD_DUMP =
    "# kvdb dump 1\nkey=\"" + std::string(50, 'k') + "\" tag=1 data=\"x\"\n";
const std::string BAD_DUMP = "# kvdb dump 1\nkey=\"short\" tag=1 data=\"\"\n";

class FileCommandsTest : public testing::InProcessCommandTest {
  protected:
    // Every test starts with KV.DAT already made, a good and a bad dump, and a directory to name
    // where a file is expected. The ASSERT stops the test if create fails.
    void SetUp() override {
        InProcessCommandTest::SetUp();
        ASSERT_EQ(run(run_create, CreateOptions{}).exit_status, EXIT_OK);
        storage::testing::write_file_bytes(path("good.txt"), GOOD_DUMP);
        storage::testing::write_file_bytes(path("bad.txt"), BAD_DUMP);
        std::filesystem::create_directory(path("shelf"));
    }

    // These helpers set only the options that a test varies and leave every other option at its
    // default.
    CommandRun load(const std::string& dump, const std::string& file) {
        LoadOptions options;
        options.dump = dump;
        options.file = file;
        return run(run_load, options);
    }

    CommandRun restore(const std::string& dump) {
        RestoreOptions options;
        options.dump = dump;
        return run(run_restore, options);
    }

    CommandRun run_script(const std::string& script) {
        RunOptions options;
        options.script = script;
        return run(run_run, options);
    }
};

// Each refusal must leave standard output empty and give the exact message on standard error with
// EXIT_FAILED.
TEST_F(FileCommandsTest, RefusalsSayWhyAndChangeNothing) {
    const struct {
        const char* what;
        std::function<CommandRun()> command;
        std::string errors;
    } cases[] = {
        {"create over a database", [this] { return run(run_create, CreateOptions{}); },
         "kvdb create: KV.DAT already exists; nothing was changed. Choose another name or remove "
         "the file first.\n"},
        {"load over a database", [this] { return load("good.txt", "KV.DAT"); },
         "kvdb load: KV.DAT already exists; load writes a new file and changes no existing one: "
         "name a new file, or put the dump in its place with: kvdb restore DUMP KV.DAT\n"},
        {"load a dump with a bad line", [this] { return load("bad.txt", "NEW.DAT"); },
         "kvdb load: bad.txt:line 2: key=: the key is 5 bytes long; a key is exactly 50 bytes "
         "(nothing was loaded)\n"},
        {"load a dump that is not there", [this] { return load("missing.txt", "NEW.DAT"); },
         "kvdb load: cannot read missing.txt: No such file or directory; check the name and its "
         "permissions\n"},
        {"restore a dump with a bad line", [this] { return restore("bad.txt"); },
         "kvdb restore: bad.txt:line 2: key=: the key is 5 bytes long; a key is exactly 50 bytes "
         "(nothing was restored)\n"},
        {"restore a directory", [this] { return restore("shelf"); },
         "kvdb restore: shelf is a directory; name a file\n"},
        {"run a script that is not there", [this] { return run_script("missing.txt"); },
         "kvdb run: cannot read the script missing.txt; check the name and its permissions.\n"},
        {"run a directory", [this] { return run_script("shelf"); },
         "kvdb run: shelf is a directory; name a file of requests\n"},
    };
    // The snapshot is taken once, before any case runs. Each case is therefore compared with the
    // untouched directory, so a file left behind by any earlier case fails every check that
    // follows.
    const auto before = storage::testing::directory_snapshot(directory_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun refused = c.command();
        EXPECT_EQ(refused.exit_status, EXIT_FAILED);
        EXPECT_EQ(refused.errors, c.errors);
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(storage::testing::directory_snapshot(directory_.path()), before);
    }
}

// One record: the reports say "record", and the copy holds what the dump holds, and the
// identity record that makes it a database of its own (load) or keeps it the same one
// (restore); tools/database_identity_test.cpp tells the identities apart.
TEST_F(FileCommandsTest, DumpLoadAndRestoreReportWhatTheyDid) {
    // The identity record's line: its key, tag 0 and 32 lowercase hexadecimal digits.
    const auto is_identity_line = [](const std::string& line) {
        const std::string start = "key=\"" + identity_record_key() + "\" tag=0 data=\"";
        // The expected length is the start, then IDENTITY_LENGTH hexadecimal digits, then 2 more
        // bytes for the closing quote and the newline.
        return line.size() == start.size() + IDENTITY_LENGTH + 2 && line.starts_with(start) &&
               is_identity(line.substr(start.size(), IDENTITY_LENGTH)) && line.ends_with("\"\n");
    };
    // The load gives COPY.DAT an identity of its own, so dumping it gives GOOD_DUMP followed by
    // exactly one identity line.
    const CommandRun loaded = load("good.txt", "COPY.DAT");
    EXPECT_EQ(loaded.exit_status, EXIT_OK) << loaded.errors;
    EXPECT_EQ(loaded.output, "Loaded 1 record from good.txt into COPY.DAT\n");

    DumpOptions copy;
    copy.file = "COPY.DAT";
    const CommandRun dumped = run(run_dump, copy);
    EXPECT_EQ(dumped.exit_status, EXIT_OK) << dumped.errors;
    // This is an ASSERT so the test stops here when the output is shorter than GOOD_DUMP, since
    // substr below would throw on such output.
    ASSERT_TRUE(dumped.output.starts_with(GOOD_DUMP)) << dumped.output;
    EXPECT_TRUE(is_identity_line(dumped.output.substr(GOOD_DUMP.size()))) << dumped.output;

    // KV.DAT's identity line is copied out of its dump before the restore. The restore must keep
    // that identity, so the dump afterwards is GOOD_DUMP followed by this same line.
    const std::string before = run(run_dump, DumpOptions{}).output;
    const std::string kept_identity = before.substr(before.find("key=\"~KVDB"));
    const CommandRun restored = restore("good.txt");
    EXPECT_EQ(restored.exit_status, EXIT_OK) << restored.errors;
    EXPECT_EQ(restored.output, "Restored 1 record from good.txt into KV.DAT\n");
    EXPECT_EQ(run(run_dump, DumpOptions{}).output, GOOD_DUMP + kept_identity);
}

// A dump is read as it arrives, so a fault far into it is found only after thousands of records
// went into the new file: the refusal still names the lines and leaves the directory as it was.
TEST_F(FileCommandsTest, AFaultFarIntoADumpIsRefusedWithNothingChanged) {
    auto dump_of = [](int records, const std::string& fault) {
        std::string dump = "# kvdb dump 1\n";
        for (int n = 1; n <= records; ++n) {
            std::string key = std::to_string(n);
            key.resize(50, ' ');
            dump += "key=\"" + key + "\" tag=0 data=\"record " + std::to_string(n) + "\"\n";
        }
        return dump + fault;
    };
    std::string repeated_key = "7";
    repeated_key.resize(50, ' ');
    storage::testing::write_file_bytes(
        path("repeated.txt"), dump_of(5000, "key=\"" + repeated_key + "\" tag=0 data=\"\"\n"));
    // The last line breaks off inside its key, with no closing quote and no newline.
    storage::testing::write_file_bytes(path("cut.txt"), dump_of(5000, "key=\"7"));

    const auto before = storage::testing::directory_snapshot(directory_.path());
    const std::string repeat = "repeated.txt:line 5002: the key \"7" + std::string(49, ' ') +
                               "\" was already given on line 8";
    const std::string cut = "cut.txt:line 5002: key=: the closing double quote is missing";
    // All three commands run while the array is being built, which is after `before` was taken and
    // before the single check on the directory.
    const struct {
        CommandRun run;
        std::string errors;
    } cases[] = {
        {load("repeated.txt", "NEW.DAT"), "kvdb load: " + repeat + " (nothing was loaded)\n"},
        {restore("repeated.txt"), "kvdb restore: " + repeat + " (nothing was restored)\n"},
        {load("cut.txt", "NEW.DAT"), "kvdb load: " + cut + " (nothing was loaded)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run.exit_status, EXIT_FAILED);
        EXPECT_EQ(c.run.errors, c.errors);
        EXPECT_EQ(c.run.output, "");
    }
    // One check covers all three runs: no new file was left behind after thousands of records had
    // been written into it.
    EXPECT_EQ(storage::testing::directory_snapshot(directory_.path()), before);
}

// `run` answers each request on the context's standard output, the routine's state carrying
// from line to line.
TEST_F(FileCommandsTest, RunAnswersEveryRequestOfAScript) {
    // The script holds four requests, one per line. Each answer line starts with the request's own
    // name, followed by the common done fields.
    storage::testing::write_file_bytes(
        path("script.txt"),
        "IOOF\nIOAR key=\"NOTE\" len=2 data=\"hi\"\nIOGR key=\"NOTE\" len=0\nIOCF\n");
    const CommandRun ran = run_script("script.txt");
    EXPECT_EQ(ran.exit_status, EXIT_OK) << ran.errors;
    const std::string no_key(50, ' ');
    const std::string key = "NOTE" + std::string(46, ' ');
    const std::string done = " rc=0 status=\"    \" error=\"    \" ";
    // The routine's state carries from one request to the next. After IOAR stores "hi" under NOTE,
    // the IOGR request asking with len=0 gets back len=2 and "hi", and IOCF's answer still holds
    // that same record. Keys are padded with spaces to 50 bytes.
    EXPECT_EQ(ran.output, "IOOF" + done + "len=1000 start=1 tag=0 key=\"" + no_key +
                              "\" data=\"\"\n" + "IOAR" + done + "len=2 start=1 tag=0 key=\"" +
                              key + "\" data=\"hi\"\n" + "IOGR" + done +
                              "len=2 start=1 tag=0 key=\"" + key + "\" data=\"hi\"\n" + "IOCF" +
                              done + "len=2 start=1 tag=0 key=\"" + key + "\" data=\"hi\"\n");
    EXPECT_EQ(ran.errors, "");
}

}  // namespace
}  // namespace kv::tools
