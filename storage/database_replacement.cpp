#include "storage/database_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/guarded_connection.h"
#include "storage/kept_ownership.h"
#include "storage/lock_file.h"
#include "storage/lock_wait.h"
#include "storage/side_files.h"
#include "storage/sqlite_file_format.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

// Folding a long log into the file writes every page it holds.
constexpr std::chrono::milliseconds FOLD_STATEMENT_LIMIT{600000};

// The lock file held with its opener lock taken exclusively; released when this ends.
class SoleOpener {
  public:
    ~SoleOpener() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // IN_USE when an opener still has the file open at the end of the bounded wait (a
    // reminder or a command has it open for moments); FAILED when the system refuses.
    platform::Status take(const std::string& lock_file, mode_t mode) {
        platform::Result<OpenedLockFile> opened = open_lock_file(lock_file, mode);
        if (!opened) return opened.status();
        descriptor_ = opened.value().descriptor;
        BoundedWait wait;
        for (;;) {
            platform::Status locked = lock_byte(descriptor_, F_WRLCK, OPENER_LOCK_OFFSET);
            if (locked.code() != platform::Status::Code::IN_USE || !wait.pause()) return locked;
        }
    }

  private:
    int descriptor_ = -1;
};

bool exists(const std::string& name, struct stat& info) {
    return ::lstat(name.c_str(), &info) == 0;
}

platform::Status in_use(const std::string& final_name) {
    return platform::Status::in_use(final_name +
                                    " is open in another program; it can be replaced only when "
                                    "no program has it open: try again when that program is done");
}

// Folds the old file's log into it and leaves neither log nor shared index beside it.
platform::Status retire_old_log(const std::string& path, const std::string& final_name) {
    struct stat info {};
    const std::string log = path + "-wal";
    if (exists(log, info)) {
        GuardedConnection connection(FOLD_STATEMENT_LIMIT);
        if (const platform::Status opened = connection.open(path, SQLITE_OPEN_READWRITE); !opened) {
            return platform::Status::refused(log + " cannot be applied to " + final_name + " (" +
                                             opened.message() + ")");
        }
        // A read first: SQLite opens the log only when it reads the file.
        int folded = sqlite3_exec(connection.get(), "SELECT count(*) FROM sqlite_schema", nullptr,
                                  nullptr, nullptr);
        if (folded == SQLITE_OK) {
            folded = sqlite3_wal_checkpoint_v2(connection.get(), "main", SQLITE_CHECKPOINT_TRUNCATE,
                                               nullptr, nullptr);
        }
        const std::string message = sqlite3_errmsg(connection.get());
        const platform::Status closed = connection.close();
        if ((folded & 0xFF) == SQLITE_BUSY) return in_use(final_name);
        if (folded != SQLITE_OK || !closed) {
            return platform::Status::refused(log + " cannot be applied to " + final_name + " (" +
                                             message + ")");
        }
        // The last connection's close removes the log: one that is still there belongs to a
        // connection of another program.
        if (exists(log, info)) return in_use(final_name);
    }
    if (::unlink((path + "-shm").c_str()) != 0 && errno != ENOENT) {
        return platform::Status::failed("cannot remove " + path + "-shm: " + std::strerror(errno),
                                        errno);
    }
    return platform::Status::ok();
}

}  // namespace

platform::Result<platform::Notes> replace_database(NewDatabase& sealed,
                                                   const std::string& final_name) {
    struct stat info {};
    if (!exists(final_name, info)) {
        platform::Result<platform::Notes> placed = sealed.place_new();
        if (placed.status().code() == platform::Status::Code::ALREADY_EXISTS) {
            return platform::Status::in_use(final_name +
                                            " was made by another program meanwhile; nothing "
                                            "was replaced");
        }
        return placed;
    }
    const std::string path = resolved_path(sqlite_path(final_name));
    if (const auto problem = find_side_file_problem(path)) {
        return platform::Status::refused(problem->name + " " + problem->reason);
    }
    struct stat database {};
    if (::stat(path.c_str(), &database) != 0) {
        return platform::Status::failed(
            "cannot look at " + final_name + ": " + std::strerror(errno), errno);
    }
    SoleOpener sole;
    if (const platform::Status taken = sole.take(lock_file_name(path), database.st_mode); !taken) {
        if (taken.code() == platform::Status::Code::IN_USE) return in_use(final_name);
        return platform::Status::failed(
            "cannot lock " + lock_file_name(path) + ": " + std::strerror(taken.system_error()),
            taken.system_error());
    }
    if (platform::Status retired = retire_old_log(path, final_name); !retired) return retired;
    platform::Result<platform::Notes> ownership =
        keep_ownership(sealed.name(), database, final_name);
    if (!ownership) return ownership;
    if (platform::Status replaced = sealed.replace(); !replaced) return replaced;
    platform::Notes notes = std::move(ownership).value();
    if (!sealed.durability_warning().empty()) notes.push_back(sealed.durability_warning());
    return platform::Result<platform::Notes>::success(std::move(notes));
}

}  // namespace kv::storage
