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

using Result = ReplacementOutcome::Result;

// Folding a long log into the file writes every page it holds.
constexpr std::chrono::milliseconds FOLD_STATEMENT_LIMIT{600000};

// The lock file held with its opener lock taken exclusively; released when this ends.
class SoleOpener {
  public:
    ~SoleOpener() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // 0, EAGAIN when an opener still has the file open at the end of the bounded wait (a
    // reminder or a command has it open for moments), or another errno value.
    int take(const std::string& lock_file, mode_t mode) {
        if (const int error = open_lock_file(lock_file, mode, descriptor_)) return error;
        BoundedWait wait;
        for (;;) {
            const int error = lock_byte(descriptor_, F_WRLCK, OPENER_LOCK_OFFSET);
            if (error != EAGAIN || !wait.pause()) return error;
        }
    }

  private:
    int descriptor_ = -1;
};

bool exists(const std::string& name, struct stat& info) { return ::lstat(name.c_str(), &info) == 0; }

ReplacementOutcome in_use(const std::string& final_name) {
    return {Result::IN_USE, final_name + " is open in another program; it can be replaced only "
                                         "when no program has it open: try again when that "
                                         "program is done",
            {}};
}

// Folds the old file's log into it and leaves neither log nor shared index beside it.
ReplacementOutcome retire_old_log(const std::string& path, const std::string& final_name) {
    struct stat info {};
    const std::string log = path + "-wal";
    if (exists(log, info)) {
        GuardedConnection connection(FOLD_STATEMENT_LIMIT);
        if (connection.open(path, SQLITE_OPEN_READWRITE) != SQLITE_OK) {
            return {Result::SIDE_FILES, log + " cannot be applied to " + final_name + " (" +
                                            connection.message() + ")", {}};
        }
        // A read first: SQLite opens the log only when it reads the file.
        int folded = sqlite3_exec(connection.get(), "SELECT count(*) FROM sqlite_schema",
                                  nullptr, nullptr, nullptr);
        if (folded == SQLITE_OK) {
            folded = sqlite3_wal_checkpoint_v2(connection.get(), "main",
                                               SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        const std::string message = sqlite3_errmsg(connection.get());
        const int closed = connection.close();
        if ((folded & 0xFF) == SQLITE_BUSY) return in_use(final_name);
        if (folded != SQLITE_OK || closed != SQLITE_OK) {
            return {Result::SIDE_FILES, log + " cannot be applied to " + final_name + " (" +
                                            message + ")", {}};
        }
        // The last connection's close removes the log: one that is still there belongs to a
        // connection of another program.
        if (exists(log, info)) return in_use(final_name);
    }
    if (::unlink((path + "-shm").c_str()) != 0 && errno != ENOENT) {
        return {Result::FAILED, "cannot remove " + path + "-shm: " + std::strerror(errno), {}};
    }
    return {Result::REPLACED, "", {}};
}

}  // namespace

ReplacementOutcome replace_database(NewDatabase& sealed, const std::string& final_name) {
    struct stat info {};
    if (!exists(final_name, info)) {
        using Placed = NewDatabase::Placement::Result;
        const NewDatabase::Placement placed = sealed.place_new();
        switch (placed.result) {
            case Placed::PLACED:
                return {Result::REPLACED, "", placed.notes};
            case Placed::NAME_TAKEN:
                return {Result::IN_USE,
                        final_name + " was made by another program meanwhile; nothing was replaced",
                        placed.notes};
            case Placed::SIDE_FILES_IN_USE:
                return {Result::SIDE_FILES, placed.message, placed.notes};
            case Placed::FAILED:
                break;
        }
        return {Result::FAILED, placed.message, placed.notes};
    }
    const std::string path = resolved_path(sqlite_path(final_name));
    if (const auto problem = find_side_file_problem(path)) {
        return {Result::SIDE_FILES, problem->name + " " + problem->reason, {}};
    }
    struct stat database {};
    if (::stat(path.c_str(), &database) != 0) {
        return {Result::FAILED, "cannot look at " + final_name + ": " + std::strerror(errno), {}};
    }
    SoleOpener sole;
    if (const int error = sole.take(lock_file_name(path), database.st_mode)) {
        if (error == EAGAIN) return in_use(final_name);
        return {Result::FAILED, "cannot lock " + lock_file_name(path) + ": " + std::strerror(error), {}};
    }
    ReplacementOutcome retired = retire_old_log(path, final_name);
    if (retired.result != Result::REPLACED) return retired;
    const KeptOwnership ownership = keep_ownership(sealed.name(), database, final_name);
    if (ownership.result == KeptOwnership::Result::REFUSED) {
        return {Result::FAILED, ownership.message, {}};
    }
    if (const int error = sealed.replace()) {
        return {Result::FAILED, "cannot put the new file in place of " + final_name + ": " +
                                    std::strerror(error), {}};
    }
    ReplacementOutcome replaced{Result::REPLACED, "", {}};
    if (ownership.result == KeptOwnership::Result::OWNER_CHANGED) {
        replaced.notes.push_back(ownership.message);
    }
    if (!sealed.durability_warning().empty()) replaced.notes.push_back(sealed.durability_warning());
    return replaced;
}

}  // namespace kv::storage
