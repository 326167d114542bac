#include "storage/new_database.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "storage/file_placement.h"
#include "storage/guarded_connection.h"
#include "storage/indexed_file.h"
#include "storage/lock_file.h"
#include "storage/sqlite_file_format.h"
#include "storage/sqlite_indexed_file.h"
#include "storage/sqlite_statement.h"
#include "storage/stale_side_files.h"

namespace kv::storage {
namespace {

constexpr std::string_view NEW_PREFIX = ".kvdb-new-";
constexpr std::string_view OLD_LOAD_PREFIX = ".kvdb-load-";
constexpr std::string_view OLD_NEW_INFIX = ".new-";
constexpr const char* SIDE_SUFFIXES[] = {"-wal", "-shm", "-journal", "-lock"};

// Sealing reads every page of the new file; give it far longer than a lookup.
constexpr std::chrono::milliseconds SEAL_STATEMENT_LIMIT{600000};

std::string directory_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

std::string base_name_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string in_directory(const std::string& directory, const std::string& base) {
    return directory == "." ? base : directory + "/" + base;
}

void remove_with_side_files(const std::string& name) {
    ::unlink(name.c_str());
    for (const char* suffix : SIDE_SUFFIXES) ::unlink((name + suffix).c_str());
}

// Reads a run of digits at the front of text; false when there is none or it overflows.
bool take_number(std::string_view& text, long& number) {
    std::size_t digits = 0;
    number = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
        number = number * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')) {
        return false;
    }
    text.remove_prefix(digits);
    return true;
}

// Whether rest (what follows a prefix) is "PID" or "PID-N", then nothing or a side suffix;
// gives the PID.
bool is_temporary_tail(std::string_view rest, bool with_counter, long& pid) {
    if (!take_number(rest, pid)) return false;
    if (with_counter) {
        long counter = 0;
        if (rest.empty() || rest.front() != '-') return false;
        rest.remove_prefix(1);
        if (!take_number(rest, counter)) return false;
    }
    if (rest.empty()) return true;
    for (const char* suffix : SIDE_SUFFIXES) {
        if (rest == suffix) return true;
    }
    return false;
}

// What an entry of the directory is among the temporary names of new files.
enum class Temporary {
    NOT_ONE,
    NEW_FILE,       // ".kvdb-new-PID-N": a new file, judged by its run lock
    NEW_SIDE_FILE,  // the same followed by a side suffix
    OLD_NAME,       // the names of earlier versions, which hold no run lock: judged by PID
};

Temporary temporary_kind(std::string_view entry, const std::string& final_base) {
    long pid = 0;
    if (entry.starts_with(NEW_PREFIX)) {
        const std::string_view rest = entry.substr(NEW_PREFIX.size());
        if (!is_temporary_tail(rest, true, pid)) return Temporary::NOT_ONE;
        for (const char* suffix : SIDE_SUFFIXES) {
            if (rest.ends_with(suffix)) return Temporary::NEW_SIDE_FILE;
        }
        return Temporary::NEW_FILE;
    }
    if (entry.starts_with(OLD_LOAD_PREFIX) &&
        is_temporary_tail(entry.substr(OLD_LOAD_PREFIX.size()), false, pid)) {
        return Temporary::OLD_NAME;
    }
    const std::string old_new = final_base + std::string(OLD_NEW_INFIX);
    if (entry.starts_with(old_new) && is_temporary_tail(entry.substr(old_new.size()), true, pid)) {
        return Temporary::OLD_NAME;
    }
    return Temporary::NOT_ONE;
}

// The PID in an old-style temporary name.
bool old_name_pid(std::string_view entry, const std::string& final_base, long& pid) {
    if (entry.starts_with(OLD_LOAD_PREFIX)) {
        return is_temporary_tail(entry.substr(OLD_LOAD_PREFIX.size()), false, pid);
    }
    const std::string old_new = final_base + std::string(OLD_NEW_INFIX);
    return entry.starts_with(old_new) && is_temporary_tail(entry.substr(old_new.size()), true, pid);
}

// The new file that a side file's name belongs to.
std::string new_file_of(const std::string& side_file) {
    for (const char* suffix : SIDE_SUFFIXES) {
        if (side_file.ends_with(suffix)) {
            return side_file.substr(0, side_file.size() - std::strlen(suffix));
        }
    }
    return side_file;
}

// Whether the run making the new file at path still holds its run lock. A file that is gone
// has no run; one that cannot be opened to look is taken as alive (it is left alone).
bool run_is_alive(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return errno != ENOENT;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = RUN_LOCK_OFFSET;
    probe.l_len = 1;
    const bool alive = ::fcntl(descriptor, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(descriptor);
    return alive;
}

// Removes the new file at path and its side files when its run has ended: the run lock taken
// here says so, and keeps a run that is just making a file of that name from using it while it
// goes. 1 when the file was removed.
std::size_t remove_if_run_ended(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return 0;
    std::size_t removed = 0;
    if (lock_byte(descriptor, F_WRLCK, RUN_LOCK_OFFSET)) {
        removed = ::unlink(path.c_str()) == 0 ? 1 : 0;
        for (const char* suffix : SIDE_SUFFIXES) ::unlink((path + suffix).c_str());
    }
    ::close(descriptor);
    return removed;
}

bool process_is_gone(long pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Flushes the file at path to stable storage. 0 or the errno value.
int flush_file(const std::string& path, int open_flags) {
    const int descriptor = ::open(path.c_str(), open_flags | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    return ::close(descriptor) == 0 ? result : (result ? result : errno);
}

// Runs sql, which gives one row, and hands back its first column as text.
std::string single_value(GuardedConnection& connection, const char* sql, std::string& value) {
    Statement statement;
    connection.arm_statement_deadline();
    if (statement.prepare(connection.get(), sql, false) != SQLITE_OK) {
        return sqlite3_errmsg(connection.get());
    }
    StatementRun run(statement.get());
    if (run.step() != SQLITE_ROW) return sqlite3_errmsg(connection.get());
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    value = text ? reinterpret_cast<const char*>(text) : "";
    return "";
}

// The checks of seal that need the file open; empty when all hold.
std::string verify_open_file(GuardedConnection& connection, std::size_t expected_records) {
    std::string reason;
    const FileStatus identity = check_database_identity(connection.get(), &reason);
    if (!identity.is_success()) {
        return reason.empty() ? "its identity check failed (" + identity.to_string() + ")" : reason;
    }
    std::string value;
    if (auto problem = single_value(connection, "PRAGMA integrity_check", value);
        !problem.empty()) {
        return "its integrity check cannot run: " + problem;
    }
    if (value != "ok") return "its integrity check found: " + value;
    if (auto problem = single_value(connection, "SELECT count(*) FROM kv_record", value);
        !problem.empty()) {
        return "its records cannot be counted: " + problem;
    }
    if (value != std::to_string(expected_records)) {
        return "it holds " + value + " records instead of " + std::to_string(expected_records);
    }
    int log_frames = 0;
    int folded_frames = 0;
    connection.arm_statement_deadline();
    const int folded = sqlite3_wal_checkpoint_v2(
        connection.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &folded_frames);
    if (folded != SQLITE_OK) {
        return std::string("its log cannot be written into it: ") +
               sqlite3_errmsg(connection.get());
    }
    return "";
}

}  // namespace

NewDatabase::NewDatabase(std::string final_name) : final_name_(std::move(final_name)) {}

NewDatabase::~NewDatabase() {
    if (made_) remove_temporary_files();
    release_run_lock();
}

// Closed only once no connection of this process has the file open: closing any descriptor of
// a file drops every lock of the process on it that SQLite keeps in the POSIX way.
void NewDatabase::release_run_lock() {
    if (run_lock_ >= 0) ::close(run_lock_);
    run_lock_ = -1;
}

platform::Status NewDatabase::build() {
    remove_abandoned_new_files(final_name_);
    static std::atomic<unsigned> counter{0};
    const std::string directory = directory_of(final_name_);
    for (int attempt = 0; attempt < 100 && !made_; ++attempt) {
        name_ = in_directory(directory, std::string(NEW_PREFIX) + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter++));
        const int descriptor =
            ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0) {
            if (errno != EEXIST) return platform::Status::failed(std::strerror(errno), errno);
            continue;
        }
        // The run lock says to every other run that this file is being made. A cleaner that
        // took it between the open and here is removing the name: leave it and take another.
        if (platform::Status locked = lock_byte(descriptor, F_WRLCK, RUN_LOCK_OFFSET); !locked) {
            ::close(descriptor);
            if (locked.code() != platform::Status::Code::IN_USE) return locked;
            continue;
        }
        run_lock_ = descriptor;
        made_ = true;
    }
    if (!made_) return platform::Status::failed(std::strerror(EEXIST), EEXIST);
    platform::Status built = build_empty_database(sqlite_path(name_));
    if (!built) remove_temporary_files();
    return built;
}

platform::Status NewDatabase::seal(std::size_t expected_records) {
    GuardedConnection connection(SEAL_STATEMENT_LIMIT);
    if (const platform::Status opened = connection.open(sqlite_path(name_), SQLITE_OPEN_READWRITE);
        !opened) {
        return platform::Status::failed("it cannot be opened again: " + opened.message());
    }
    std::string problem = verify_open_file(connection, expected_records);
    const platform::Status closed = connection.close();
    if (problem.empty() && !closed) problem = "it cannot be closed: " + closed.message();
    struct stat log {};
    if (problem.empty() && ::lstat((name_ + "-wal").c_str(), &log) == 0 && log.st_size != 0) {
        problem = "its log could not be emptied into it";
    }
    if (problem.empty()) {
        if (const int error = flush_file(name_, O_RDONLY)) problem = std::strerror(error);
    }
    return problem.empty() ? platform::Status::ok() : platform::Status::failed(problem);
}

platform::Result<platform::Notes> NewDatabase::place_new() {
    struct stat existing {};
    if (::lstat(final_name_.c_str(), &existing) == 0) {
        return platform::Status::already_exists(final_name_ + " already exists");
    }
    platform::Result<platform::Notes> stale = set_aside_stale_side_files(final_name_);
    if (!stale) return stale;
    platform::Notes notes = std::move(stale).value();
    if (const int error = place_without_replacing(name_, final_name_)) {
        const std::string message =
            "cannot give the new file the name " + final_name_ + ": " + std::strerror(error);
        if (error == EEXIST) return platform::Status::already_exists(message);
        return platform::Status::failed(message, error);
    }
    made_ = false;
    release_run_lock();
    // The temporary name's lock file only served the routine while it filled the file.
    ::unlink((name_ + "-lock").c_str());
    flush_directory();
    if (!durability_warning_.empty()) notes.push_back(durability_warning_);
    return platform::Result<platform::Notes>::success(std::move(notes));
}

platform::Status NewDatabase::replace() {
    if (::rename(name_.c_str(), final_name_.c_str()) != 0) {
        const int error = errno;
        return platform::Status::failed(
            "cannot put the new file in place of " + final_name_ + ": " + std::strerror(error),
            error);
    }
    made_ = false;
    release_run_lock();
    ::unlink((name_ + "-lock").c_str());
    flush_directory();
    return platform::Status::ok();
}

void NewDatabase::remove_temporary_files() {
    remove_with_side_files(name_);
    made_ = false;
    release_run_lock();
}

void NewDatabase::flush_directory() {
    // The file is complete under its name; flushing the directory entry is as far as the
    // system allows. A failure changes nothing of the file, but a power loss before the
    // system writes the directory out could lose the new name: the user is told.
    if (const int error = flush_file(directory_of(final_name_), O_RDONLY | O_DIRECTORY)) {
        durability_warning_ = "the new " + final_name_ +
                              " is in place, but its directory could not be flushed to disk (" +
                              std::strerror(error) + "): a power loss now could undo the change";
    }
}

std::size_t remove_abandoned_new_files(const std::string& final_name) {
    const std::string directory = directory_of(final_name);
    const std::string final_base = base_name_of(final_name);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string path = in_directory(directory, entry->d_name);
        switch (temporary_kind(entry->d_name, final_base)) {
            case Temporary::NOT_ONE:
                break;
            case Temporary::NEW_FILE:
                removed += remove_if_run_ended(path);
                break;
            case Temporary::NEW_SIDE_FILE:
                // Beside a new file that is gone, or whose run has ended (it goes too, with
                // its own entry).
                if (!run_is_alive(new_file_of(path))) removed += ::unlink(path.c_str()) == 0;
                break;
            case Temporary::OLD_NAME: {
                long pid = 0;
                if (old_name_pid(entry->d_name, final_base, pid) && process_is_gone(pid)) {
                    removed += ::unlink(path.c_str()) == 0;
                }
                break;
            }
        }
    }
    ::closedir(listing);
    return removed;
}

platform::Result<platform::Notes> create_indexed_file(const std::string& name) {
    auto cannot_create = [&name](const platform::Status& problem) {
        return platform::Status::failed("cannot create " + name + ": " + problem.message(),
                                        problem.system_error());
    };
    if (name.empty()) return platform::Status::failed("cannot create a file without a name");
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) == 0) {
        return platform::Status::already_exists(name + " already exists");
    }
    if (errno != ENOENT)
        return cannot_create(platform::Status::failed(std::strerror(errno), errno));

    NewDatabase database(name);
    if (platform::Status built = database.build(); !built) return cannot_create(built);
    if (platform::Status sealed = database.seal(0); !sealed) return cannot_create(sealed);
    platform::Result<platform::Notes> placed = database.place_new();
    if (placed || placed.status().code() == platform::Status::Code::ALREADY_EXISTS) return placed;
    return cannot_create(placed.status());
}

}  // namespace kv::storage
