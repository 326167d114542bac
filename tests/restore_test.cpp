// Putting a dump back in place of a database (`kvdb restore`), and making new files (`kvdb load`)
// when things go wrong around them: a writer killed with its log beside the file, a program
// that has the file open, leftovers of killed runs, a disk that fills up halfway.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/indexed_file.h"
#include "runtime/sqlite_indexed_file.h"
#include "tests/faked_clock.h"
#include "tests/memory_scratch_directory.h"
#include "tests/program_runner.h"
#include "tests/reminder_outputs.h"

namespace kv::tests {
namespace {

namespace fs = std::filesystem;

constexpr int RECORDS = 40;
const std::string TODAY = "2026-03-01";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

ProgramResult kvdb(const fs::path& directory, std::vector<std::string> arguments,
                   const std::string& input = "") {
    arguments.insert(arguments.begin(), project_program("kvdb"));
    return run_program(arguments, directory, input);
}

// The names in directory, sorted.
std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A database KV.DAT with the schedule record and RECORDS others, and its dump good.dump.
void make_database_and_dump(const fs::path& directory) {
    ASSERT_EQ(kvdb(directory, {"create"}).exit_status, 0);
    std::string script = "IOAR key=\"" + SETUP_KEY + "\" len=1000 data=\"" +
                         schedule_record({{"Clean gutters", "007", "030326"}}) + "\"\n";
    for (int n = 0; n < RECORDS; ++n) {
        script += "IOAR key=\"REC " + std::to_string(n) + "\" len=500 data=\"" +
                  std::string(500, static_cast<char>('a' + n % 26)) + "\"\n";
    }
    const ProgramResult stored = kvdb(directory, {"run"}, script);
    ASSERT_EQ(stored.exit_status, 0) << stored.errors;
    const ProgramResult dumped = kvdb(directory, {"dump"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.errors;
    std::ofstream(directory / "good.dump") << dumped.output;
}

std::string dump_of(const fs::path& directory, const std::string& file = "KV.DAT") {
    const ProgramResult dumped = kvdb(directory, {"dump", file});
    EXPECT_EQ(dumped.exit_status, 0) << dumped.errors;
    return dumped.output;
}

// What a writer killed before it closed the file leaves: every record deleted, committed in
// the log KV.DAT-wal, not yet in KV.DAT.
void kill_a_writer_after_deleting_everything(const fs::path& directory) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        const std::string path = (directory / "KV.DAT").string();
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(1);
        const int result = sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; "
                                            "DELETE FROM kv_record;",
                                        nullptr, nullptr, nullptr);
        ::_exit(result == SQLITE_OK ? 0 : 1);  // ended without closing, as a kill ends it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(directory / "KV.DAT-wal"), 0u);
}

TEST(Restore, AfterAKilledWriterNoStaleLogReachesTheRestoredFile) {
    MemoryScratchDirectory directory;
    make_database_and_dump(directory.path());
    kill_a_writer_after_deleting_everything(directory.path());

    const ProgramResult restored = kvdb(directory.path(), {"restore", "good.dump"});
    ASSERT_EQ(restored.exit_status, 0) << restored.errors;
    EXPECT_TRUE(contains(restored.output, "Restored 41 records from good.dump into KV.DAT"));
    EXPECT_FALSE(fs::exists(directory.path() / "KV.DAT-wal"));

    EXPECT_EQ(dump_of(directory.path()), dump_of(directory.path(), "KV.DAT"));
    std::ifstream kept(directory.path() / "good.dump");
    const std::string good((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(dump_of(directory.path()), good) << "every restored record is there";
    const ProgramResult reminder =
        run_program(with_clock_at(TODAY, project_program("kvautorm")), directory.path());
    EXPECT_TRUE(contains(reminder.output, "Clean gutters")) << reminder.output;
    EXPECT_EQ(kvdb(directory.path(), {"check"}).exit_status, 0);
    EXPECT_EQ(entries(directory.path()),
              (std::vector<std::string>{"KV.DAT", "KV.DAT-lock", "good.dump"}));
}

TEST(Restore, RefusesWhileAProgramHasTheFileOpenAndChangesNothing) {
    MemoryScratchDirectory directory;
    make_database_and_dump(directory.path());
    ASSERT_EQ(kvdb(directory.path(), {"run"}, "IODR key=\"REC 1\"\n").exit_status, 0);
    const std::string before = dump_of(directory.path());
    {
        runtime::SqliteIndexedFile opener;
        ASSERT_TRUE(opener.open((directory.path() / "KV.DAT").string()).is_success());
        const ProgramResult refused = kvdb(directory.path(), {"restore", "good.dump"});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_TRUE(contains(refused.errors, "KV.DAT is open in another program")) << refused.errors;
        EXPECT_TRUE(contains(refused.errors, "KV.DAT was not changed")) << refused.errors;
    }
    EXPECT_EQ(dump_of(directory.path()), before);
    EXPECT_EQ(kvdb(directory.path(), {"restore", "good.dump"}).exit_status, 0) << "once closed";
    EXPECT_NE(dump_of(directory.path()), before);
}

TEST(Restore, RefusalsLeaveTheFileAsItWas) {
    struct Case {
        const char* description;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a dump that does not parse",
         [](const fs::path& d) { std::ofstream(d / "good.dump", std::ios::app) << "nonsense\n"; },
         "nothing was restored"},
        {"a rollback journal beside the file",
         [](const fs::path& d) { std::ofstream(d / "KV.DAT-journal") << "foreign pages"; },
         "KV.DAT-journal is a rollback journal"},
        {"a symbolic link as log",
         [](const fs::path& d) { fs::create_symlink(d / "elsewhere", d / "KV.DAT-wal"); },
         "KV.DAT-wal is a symbolic link"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        MemoryScratchDirectory directory;
        make_database_and_dump(directory.path());
        ASSERT_EQ(kvdb(directory.path(), {"run"}, "IODR key=\"REC 1\"\n").exit_status, 0);
        const std::string before = dump_of(directory.path());
        test.make(directory.path());
        const auto names = entries(directory.path());

        const ProgramResult refused = kvdb(directory.path(), {"restore", "good.dump"});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_TRUE(contains(refused.errors, test.says)) << refused.errors;
        EXPECT_EQ(entries(directory.path()), names) << "nothing left behind";
        fs::remove(directory.path() / "KV.DAT-journal");
        fs::remove(directory.path() / "KV.DAT-wal");
        EXPECT_EQ(dump_of(directory.path()), before);
    }
}

// A process id that no process has: a child that has ended and been reaped.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(NewFiles, LeftoversOfKilledRunsAreRemovedByTheNextRun) {
    MemoryScratchDirectory directory;
    make_database_and_dump(directory.path());
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> leftovers = {
        ".kvdb-new-" + dead + "-0", ".kvdb-new-" + dead + "-0-wal", ".kvdb-new-" + dead + "-3-lock",
        ".kvdb-load-" + dead,       "NEW.DAT.new-" + dead + "-1",   "NEW.DAT.new-" + dead + "-1-shm"};
    const std::vector<std::string> kept = {".kvdb-new-" + alive + "-0", "NEW.DAT.new-x-1",
                                           ".kvdb-new-" + dead + "-0.txt"};
    for (const auto& name : leftovers) std::ofstream(directory.path() / name) << "partial";
    for (const auto& name : kept) std::ofstream(directory.path() / name) << "not ours to remove";

    ASSERT_EQ(kvdb(directory.path(), {"load", "good.dump", "NEW.DAT"}).exit_status, 0);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(directory.path() / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(directory.path() / name)) << name;
    EXPECT_EQ(dump_of(directory.path(), "NEW.DAT"), dump_of(directory.path()));
}

// A small file system of its own, mounted for the test; skipped where mounting is not allowed.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path& at, std::size_t kilobytes) : at_(at) {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(NewFiles, AFullDiskNeverGivesAFalseSuccessNorLeavesAHalfFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    MemoryScratchDirectory scratch;
    make_database_and_dump(scratch.path());
    const std::string dump = (scratch.path() / "good.dump").string();
    const std::string expected = dump_of(scratch.path());
    int succeeded = 0;
    int failed = 0;
    for (std::size_t kilobytes = 48; kilobytes <= 1024; kilobytes += 8) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KiB");
        const fs::path small = scratch.path() / ("small-" + std::to_string(kilobytes));
        SmallFileSystem file_system(small, kilobytes);
        if (!file_system.mounted()) GTEST_SKIP() << "this machine does not let a test mount tmpfs";
        // The dump is read from elsewhere; everything written lands on the small file system.
        const ProgramResult loaded = kvdb(small, {"load", dump, "KV.DAT"});
        if (loaded.exit_status == 0) {
            ++succeeded;
            EXPECT_EQ(dump_of(small), expected) << "a load said it worked: every record is there";
            EXPECT_EQ(kvdb(small, {"check"}).exit_status, 0);
        } else {
            ++failed;
            EXPECT_EQ(loaded.exit_status, 1) << loaded.errors;
            EXPECT_TRUE(contains(loaded.errors, "KV.DAT was not made")) << loaded.errors;
            EXPECT_EQ(entries(small), std::vector<std::string>{}) << "nothing left behind";
        }
    }
    EXPECT_GT(succeeded, 0) << "the largest file system was meant to hold the database";
    EXPECT_GT(failed, 0) << "the smallest file system was meant to be too small";
}

}  // namespace
}  // namespace kv::tests
