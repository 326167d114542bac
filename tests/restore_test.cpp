// Putting a dump back in place of a database (`kvdb restore`), and making new files (`kvdb load`)
// when things go wrong around them: a writer killed with its log beside the file, a program
// that has the file open, leftovers of killed runs, a disk that fills up halfway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"
#include "storage/lock_file.h"
#include "storage/new_database.h"
#include "storage/sqlite_indexed_file.h"
#include "tests/dump_without_identity.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"
#include "tests/reminder_outputs.h"
#include "tests/stress_settings.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;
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
        const int result = sqlite3_exec(db,
                                        "PRAGMA wal_autocheckpoint = 0; "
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
    ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
    make_database_and_dump(directory.path());
    kill_a_writer_after_deleting_everything(directory.path());

    const ProgramResult restored = kvdb(directory.path(), {"restore", "good.dump"});
    ASSERT_EQ(restored.exit_status, 0) << restored.errors;
    // The old file's own log empties it, identity record and all: the dump's identity is kept.
    EXPECT_TRUE(contains(restored.output, "Restored 42 records from good.dump into KV.DAT"))
        << restored.output;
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
    ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
    make_database_and_dump(directory.path());
    ASSERT_EQ(kvdb(directory.path(), {"run"}, "IODR key=\"REC 1\"\n").exit_status, 0);
    const std::string before = dump_of(directory.path());
    {
        storage::SqliteIndexedFile opener;
        ASSERT_TRUE(opener.open((directory.path() / "KV.DAT").string()).is_success());
        const ProgramResult refused = kvdb(directory.path(), {"restore", "good.dump"});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_TRUE(contains(refused.errors, "KV.DAT is open in another program"))
            << refused.errors;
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
        ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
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

// A file that a run is making stays locked by that run; leftovers are told by the lock alone,
// whatever PID their name carries (the test's own PID included).
TEST(NewFiles, LeftoversOfKilledRunsAreRemovedByTheNextRun) {
    ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
    make_database_and_dump(directory.path());
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> leftovers = {".kvdb-new-" + dead + "-0",
                                                ".kvdb-new-" + dead + "-0-wal",
                                                ".kvdb-new-" + dead + "-3-lock",
                                                ".kvdb-new-" + alive + "-7",
                                                ".kvdb-load-" + dead,
                                                "NEW.DAT.new-" + dead + "-1",
                                                "NEW.DAT.new-" + dead + "-1-shm"};
    const std::string running = ".kvdb-new-" + dead + "-9";
    const std::vector<std::string> kept = {running, running + "-wal", "NEW.DAT.new-x-1",
                                           ".kvdb-new-" + dead + "-0.txt"};
    for (const auto& name : leftovers) std::ofstream(directory.path() / name) << "partial";
    for (const auto& name : kept) std::ofstream(directory.path() / name) << "not ours to remove";
    // A run still making its file holds that file's run lock.
    const int run_lock = ::open((directory.path() / running).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(run_lock, 0);
    ASSERT_TRUE(storage::lock_byte(run_lock, F_WRLCK, storage::RUN_LOCK_OFFSET));

    ASSERT_EQ(kvdb(directory.path(), {"load", "good.dump", "NEW.DAT"}).exit_status, 0);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(directory.path() / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(directory.path() / name)) << name;
    EXPECT_EQ(without_identity(dump_of(directory.path(), "NEW.DAT")),
              without_identity(dump_of(directory.path())));
    ::close(run_lock);
}

// A load running in another PID namespace (a container sharing the directory), as a PID that
// no process of this namespace has, keeps its file while a create runs here.
TEST(NewFiles, ALiveLoadInAnotherPidNamespaceKeepsItsFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace of the test's own needs root";
    ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
    {
        ASSERT_EQ(kvdb(directory.path(), {"create", "BIG.DAT"}).exit_status, 0);
        std::string script;
        for (int n = 0; n < 30000; ++n) {
            script += "IOAR key=\"R" + std::to_string(n) + "\" len=8 data=\"record..\"\n";
        }
        const ProgramResult stored = run_program({project_program("kvdb"), "run"}, directory.path(),
                                                 "IOOF file=\"BIG.DAT\"\n" + script);
        ASSERT_EQ(stored.exit_status, 0) << stored.errors;
        const ProgramResult dumped = kvdb(directory.path(), {"dump", "BIG.DAT"});
        ASSERT_EQ(dumped.exit_status, 0) << dumped.errors;
        std::ofstream(directory.path() / "big.dump") << dumped.output;
    }
    const pid_t namespace_pid = 19999;
    if (::kill(namespace_pid, 0) == 0) GTEST_SKIP() << "PID 19999 is in use here";
    // The load is the shell's child (not exec'd in its place), so that it gets the next PID.
    const std::string load = "echo " + std::to_string(namespace_pid - 1) +
                             " > /proc/sys/kernel/ns_last_pid && " + project_program("kvdb") +
                             " load big.dump NEW.DAT; exit $?";
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        ::setpgid(0, 0);
        if (::chdir(directory.path().c_str()) != 0) ::_exit(126);
        ::execlp("unshare", "unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", load.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path temporary =
        directory.path() / (".kvdb-new-" + std::to_string(namespace_pid) + "-0");
    bool seen = false;
    for (int wait = 0; wait < 20000 && !seen; ++wait) {
        seen = fs::exists(temporary);
        if (!seen) ::usleep(500);
    }
    int status = 0;
    if (!seen) {
        ::waitpid(runner, &status, 0);
        GTEST_SKIP() << "the load did not start in its own PID namespace (exit status "
                     << WEXITSTATUS(status) << ")";
    }
    ::kill(-runner, SIGSTOP);
    const ProgramResult created = kvdb(directory.path(), {"create", "OTHER.DAT"});
    EXPECT_EQ(created.exit_status, 0) << created.errors;
    EXPECT_TRUE(fs::exists(temporary)) << "the live load's file was removed";
    ::kill(-runner, SIGCONT);
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the load failed";
    EXPECT_EQ(without_identity(dump_of(directory.path(), "NEW.DAT")),
              without_identity(dump_of(directory.path(), "BIG.DAT")));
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
    ScratchDirectory scratch{ScratchPlace::PREFER_MEMORY};
    make_database_and_dump(scratch.path());
    const std::string dump = (scratch.path() / "good.dump").string();
    const std::string expected = without_identity(dump_of(scratch.path()));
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
            EXPECT_EQ(without_identity(dump_of(small)), expected)
                << "a load said it worked: every record is there";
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

// The names in directory that start with prefix.
std::vector<std::string> entries_starting(const fs::path& directory, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& name : entries(directory)) {
        if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
}

// A writer killed with its log beside KV.DAT, then KV.DAT removed: the log (five deletes that
// would empty any file it is applied to) must never reach a new KV.DAT. Each command that makes
// a new file under the name moves the log aside, says so, and the new file holds exactly what
// it should.
TEST(NewFiles, AStaleLogBesideAMissingFileIsMovedAsideNeverApplied) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        // What the new file holds: create only its identity, load the dump's records with an
        // identity of its own, a restore of a missing file the dump's records and identity.
        enum { IDENTITY_ONLY, RECORDS, DUMP } holds;
    };
    const std::vector<Case> cases = {
        {"create", {"create"}, Case::IDENTITY_ONLY},
        {"load", {"load", "good.dump"}, Case::RECORDS},
        {"restore of a missing file", {"restore", "good.dump"}, Case::DUMP},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
        make_database_and_dump(directory.path());
        kill_a_writer_after_deleting_everything(directory.path());
        fs::remove(directory.path() / "KV.DAT");

        const ProgramResult made = kvdb(directory.path(), test.command);
        ASSERT_EQ(made.exit_status, 0) << made.errors;
        EXPECT_TRUE(contains(made.errors,
                             "KV.DAT-wal was left beside the missing KV.DAT and was "
                             "moved aside as KV.DAT-wal.stale-"))
            << made.errors;
        EXPECT_FALSE(fs::exists(directory.path() / "KV.DAT-wal"));
        EXPECT_EQ(entries_starting(directory.path(), "KV.DAT-wal.stale-").size(), 1u);
        EXPECT_EQ(entries_starting(directory.path(), "KV.DAT-shm.stale-").size(), 1u);
        const std::string records = dump_of(directory.path());
        std::ifstream kept(directory.path() / "good.dump");
        const std::string dump((std::istreambuf_iterator<char>(kept)), {});
        switch (test.holds) {
            case Case::IDENTITY_ONLY:
                EXPECT_FALSE(contains(without_identity(records), "key=")) << records;
                break;
            case Case::RECORDS:
                EXPECT_EQ(without_identity(records), without_identity(dump));
                EXPECT_NE(records, dump) << "a new identity";
                break;
            case Case::DUMP:
                EXPECT_EQ(records, dump);
                break;
        }
        EXPECT_EQ(kvdb(directory.path(), {"check"}).exit_status, 0);
    }
}

// A log whose file was moved away while a program still has it open may still receive that
// program's changes: nothing is made under the name, and the log is left where it is.
TEST(NewFiles, ALogStillInUseBesideAMissingFileStopsTheNewFile) {
    ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
    make_database_and_dump(directory.path());
    storage::SqliteIndexedFile opener;
    ASSERT_TRUE(opener.open((directory.path() / "KV.DAT").string()).is_success());
    storage::RecordArea area;
    std::copy(SETUP_KEY.begin(), SETUP_KEY.end(), area.bytes.begin());
    ASSERT_TRUE(opener.read_by_key(area).is_success());
    ASSERT_TRUE(fs::exists(directory.path() / "KV.DAT-wal"));
    fs::rename(directory.path() / "KV.DAT", directory.path() / "MOVED.DAT");

    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"create"}, {"load", "good.dump"}}) {
        const ProgramResult refused = kvdb(directory.path(), command);
        EXPECT_EQ(refused.exit_status, 1) << command[0];
        EXPECT_TRUE(contains(refused.errors,
                             "KV.DAT-wal lies beside KV.DAT, which does not exist, "
                             "and a program still has it open"))
            << refused.errors;
        EXPECT_FALSE(fs::exists(directory.path() / "KV.DAT")) << command[0];
        EXPECT_TRUE(fs::exists(directory.path() / "KV.DAT-wal")) << command[0];
    }
}

struct stat status_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// A restore gives the new file the old one's permission bits, whatever the umask.
TEST(Restore, KeepsTheFilesPermissions) {
    const mode_t umask_before = ::umask(022);
    for (const mode_t mode : {0600, 0640, 0660, 0644}) {
        SCOPED_TRACE(std::to_string(mode));
        ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
        make_database_and_dump(directory.path());
        ASSERT_EQ(::chmod((directory.path() / "KV.DAT").c_str(), mode), 0);
        const ProgramResult restored = kvdb(directory.path(), {"restore", "good.dump"});
        EXPECT_EQ(restored.exit_status, 0) << restored.errors;
        EXPECT_EQ(status_of(directory.path() / "KV.DAT").st_mode & 07777, mode);
    }
    ::umask(umask_before);
}

// As root, another user's file comes back with its owner and group. A member of the file's
// group restoring another member's file keeps the group and the permissions and is told that the
// file is now theirs; one who is not in the group is refused, and the file is left as it was.
TEST(Restore, KeepsTheOwnerAndGroupOrSaysWhyNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    constexpr uid_t OTHER_OWNER = 12345;
    constexpr uid_t RESTORER = 65534;
    constexpr gid_t SHARED_GROUP = 65534;
    constexpr gid_t OTHER_GROUP = 12345;
    struct Case {
        const char* what;
        bool as_restorer;  // run restore as RESTORER (a member of SHARED_GROUP only)
        gid_t group;       // the old file's group
        mode_t mode;       // the old file's permissions, and its directory's
        int exit_status;
        uid_t owner_after;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"root restores another user's file", false, OTHER_GROUP, 0660, 0, OTHER_OWNER, ""},
        {"a group member restores another member's file", true, SHARED_GROUP, 0660, 0, RESTORER,
         "KV.DAT now belongs to"},
        {"a user outside the file's group, writing as others may", true, OTHER_GROUP, 0666, 1,
         OTHER_OWNER, "cannot be given the group"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
        make_database_and_dump(directory.path());
        const fs::path file = directory.path() / "KV.DAT";
        ASSERT_EQ(::chown(directory.path().c_str(), 0, SHARED_GROUP), 0);
        ASSERT_EQ(::chmod(directory.path().c_str(), test.mode | 0110), 0);
        for (const std::string& name : entries(directory.path())) {
            ASSERT_EQ(::chown((directory.path() / name).c_str(), OTHER_OWNER, test.group), 0);
            ASSERT_EQ(::chmod((directory.path() / name).c_str(), test.mode | 0004), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), test.mode), 0);
        const std::string before = dump_of(directory.path());
        std::vector<std::string> command = {project_program("kvdb"), "restore", "good.dump"};
        if (test.as_restorer) {
            command.insert(command.begin(),
                           {"setpriv", "--reuid=" + std::to_string(RESTORER),
                            "--regid=" + std::to_string(SHARED_GROUP), "--clear-groups"});
        }
        const ProgramResult restored = run_program(command, directory.path());
        EXPECT_EQ(restored.exit_status, test.exit_status) << restored.errors;
        EXPECT_TRUE(contains(restored.errors, test.says)) << restored.errors;
        const struct stat after = status_of(file);
        EXPECT_EQ(after.st_uid, test.owner_after);
        EXPECT_EQ(after.st_gid, test.group);
        EXPECT_EQ(after.st_mode & 07777, test.mode);
        if (test.exit_status != 0) {
            EXPECT_EQ(dump_of(directory.path()), before);
        }
    }
}

// In a directory that others may write to, another user's journal or lock file beside KV.DAT
// stops the open; the message names the file and its owner, and does not blame the directory.
TEST(SharedDirectory, AnotherUsersSideFileIsNamedWithItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "making files as another user needs root";
    constexpr uid_t OTHER_USER = 12345;
    for (const char* suffix : {"-journal", "-lock"}) {
        SCOPED_TRACE(suffix);
        ScratchDirectory directory{ScratchPlace::PREFER_MEMORY};
        ASSERT_EQ(kvdb(directory.path(), {"create"}).exit_status, 0);
        ASSERT_EQ(::chmod(directory.path().c_str(), 01777), 0);
        fs::remove(directory.path() / "KV.DAT-lock");
        const fs::path side = directory.path() / ("KV.DAT" + std::string(suffix));
        std::ofstream(side) << "another user's";
        ASSERT_EQ(::chown(side.c_str(), OTHER_USER, OTHER_USER), 0);
        ASSERT_EQ(::chmod(side.c_str(), 0600), 0);
        // The database's owner, who is not root.
        ASSERT_EQ(::chown((directory.path() / "KV.DAT").c_str(), 65534, 65534), 0);
        const ProgramResult shown =
            run_program({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                         project_program("kvdb"), "schedule", "show"},
                        directory.path());
        EXPECT_EQ(shown.exit_status, 1);
        EXPECT_TRUE(contains(shown.errors, "KV.DAT" + std::string(suffix) +
                                               " beside it belongs to user 12345, who is neither "
                                               "the owner of KV.DAT nor root"))
            << shown.errors;
        EXPECT_FALSE(contains(shown.errors, "let this user write in the file's directory"))
            << shown.errors;
    }
}

// The file system calls whose every invocation the kill test cuts a restore before.
const std::vector<std::string> FILE_SYSTEM_CALLS = {
    "openat", "write",    "pwrite64", "fsync",  "fdatasync", "rename", "renameat2",
    "unlink", "unlinkat", "link",     "linkat", "ftruncate", "fchmod", "fchown"};

// How often a run of command in directory makes each of FILE_SYSTEM_CALLS, traced with strace;
// empty when strace cannot trace here.
std::map<std::string, int> file_system_calls_of(const std::vector<std::string>& command,
                                                const fs::path& directory) {
    std::string set;
    for (const std::string& call : FILE_SYSTEM_CALLS) set += (set.empty() ? "" : ",") + call;
    std::vector<std::string> traced = {"strace",    "-f", "-qq",         "-o",
                                       "trace.log", "-e", "trace=" + set};
    traced.insert(traced.end(), command.begin(), command.end());
    std::map<std::string, int> counts;
    if (run_program(traced, directory).exit_status != 0) return counts;
    std::ifstream log(directory / "trace.log");
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        std::string pid, call;
        words >> pid >> call;
        call = call.substr(0, call.find('('));
        if (std::find(FILE_SYSTEM_CALLS.begin(), FILE_SYSTEM_CALLS.end(), call) !=
            FILE_SYSTEM_CALLS.end()) {
            ++counts[call];
        }
    }
    fs::remove(directory / "trace.log");
    return counts;
}

// kvdb restore killed before each of its file system calls in turn: KV.DAT is always there and
// whole, holding the old records or the new ones, never a mix, never missing; the next run
// clears what the killed one left.
TEST(Restore, KilledBeforeAnyFileSystemCallLeavesTheOldOrTheNewFileWhole) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    ScratchDirectory scratch{ScratchPlace::PREFER_MEMORY};
    const fs::path model = scratch.path() / "model";
    fs::create_directory(model);
    ASSERT_EQ(kvdb(model, {"create"}).exit_status, 0);
    std::string script = "IOAR key=\"" + SETUP_KEY + "\" len=1000 data=\"" +
                         schedule_record({{"Clean gutters", "007", "030326"}}) + "\"\n";
    for (int n = 0; n < 4; ++n)
        script += "IOAR key=\"REC " + std::to_string(n) + "\" len=9 data=\"new data.\"\n";
    ASSERT_EQ(kvdb(model, {"run"}, script).exit_status, 0);
    const std::string new_records = dump_of(model);
    std::ofstream(model / "new.dump") << new_records;
    ASSERT_EQ(kvdb(model, {"run"}, "IODR key=\"REC 0\"\nIOAR key=\"OLD\" len=3 data=\"old\"\n")
                  .exit_status,
              0);
    const std::string old_records = dump_of(model);
    ASSERT_NE(old_records, new_records);
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(model / ("KV.DAT" + std::string(suffix)));

    const std::vector<std::string> restore = {project_program("kvdb"), "restore", "new.dump"};
    const fs::path counted = scratch.path() / "counted";
    fs::copy(model, counted);
    const std::map<std::string, int> calls = file_system_calls_of(restore, counted);
    if (calls.empty()) GTEST_SKIP() << "strace cannot trace programs here";
    ASSERT_EQ(dump_of(counted), new_records) << "the traced restore did its work";

    int runs = 0, old_seen = 0, new_seen = 0;
    for (const auto& [call, count] : calls) {
        for (int nth = 1; nth <= count; ++nth) {
            SCOPED_TRACE(call + " #" + std::to_string(nth));
            const fs::path directory = scratch.path() / ("run-" + std::to_string(++runs));
            fs::copy(model, directory);
            std::vector<std::string> killed = {
                "strace",
                "-f",
                "-qq",
                "-o",
                "/dev/null",
                "-e",
                "inject=" + call + ":signal=KILL:when=" + std::to_string(nth)};
            killed.insert(killed.end(), restore.begin(), restore.end());
            run_program(killed, directory);
            ASSERT_TRUE(fs::exists(directory / "KV.DAT")) << "the file went missing";
            const std::string records = dump_of(directory);
            if (records == old_records) {
                ++old_seen;
            } else {
                EXPECT_EQ(records, new_records) << "neither the old file nor the new one";
                ++new_seen;
            }
            EXPECT_EQ(kvdb(directory, {"check"}).exit_status, 0);
            ASSERT_EQ(kvdb(directory, {"create", "OTHER.DAT"}).exit_status, 0);
            EXPECT_TRUE(entries_starting(directory, ".kvdb-new-").empty())
                << "the next run left a killed run's files behind";
            fs::remove_all(directory);
        }
    }
    report_figure("restores_killed", runs);
    EXPECT_GT(old_seen, 0) << "no kill came before the new file was in place";
    EXPECT_GT(new_seen, 0) << "no kill came after the new file was in place";
}

}  // namespace
}  // namespace kv::tests
