/*
 * Looks beside a database for a side file that another user owns. It stats the database, then
 * lstats each suffixed name in order and returns the first whose owner is neither the database's
 * owner, nor root, nor the effective user.
 */
#include "storage/foreign_side_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/side_files.h"
#include "storage/sqlite_file_format.h"

namespace kv::storage {
namespace {

constexpr const char* SIDE_SUFFIXES[] = {"-journal", "-lock", "-wal", "-shm"};

std::string user_name(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
    // An owner with no passwd entry is named by number, for example "user 1001".
    return "user " + std::to_string(uid);
}

}  // namespace

std::optional<ForeignSideFile> find_foreign_side_file(const std::string& name) {
    const std::string database_path = resolved_path(sqlite_path(name));
    struct stat database {};
    // With no database file there is no owner to compare against, so nothing is reported.
    if (::stat(database_path.c_str(), &database) != 0) return std::nullopt;
    for (const char* suffix : SIDE_SUFFIXES) {
        const std::string name = database_path + suffix;
        struct stat side {};
        // lstat judges a symbolic link by its own owner rather than its target's, and an absent
        // name is skipped.
        if (::lstat(name.c_str(), &side) != 0) continue;
        const uid_t owner = side.st_uid;
        if (owner == database.st_uid || owner == 0 || owner == ::geteuid()) continue;
        return ForeignSideFile{name, user_name(owner)};
    }
    return std::nullopt;
}

}  // namespace kv::storage
