/*
 * Inspects the files beside a database path before it is opened and reports the first one the
 * handler will not touch. The -wal, -shm and -lock names are looked at without following links and
 * pass when they are absent or regular files. A -journal of any kind is a problem. Also builds the
 * lock file's name and resolves a path through realpath, falling back to the path as given.
 */
#include "storage/side_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace kv::storage {
namespace {

// The side files that the database and the handler make, which must be plain files.
constexpr const char* OWN_SIDE_FILES[] = {"-wal", "-shm", "-lock"};
// Kept apart from OWN_SIDE_FILES because a journal is refused even when it is a regular file.
constexpr const char* ROLLBACK_JOURNAL = "-journal";

// The mode comes from lstat, so a link is reported as a link and not as what it leads to.
std::string kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

}  // namespace

std::string lock_file_name(const std::string& database_path) { return database_path + "-lock"; }

std::optional<SideFileProblem> find_side_file_problem(const std::string& database_path) {
    struct stat info {};
    for (const char* suffix : OWN_SIDE_FILES) {
        const std::string name = database_path + suffix;
        // lstat does not follow links. Any lstat failure, a missing file included, is passed over.
        if (::lstat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
        return SideFileProblem{name, "is " + kind_of(info.st_mode) + ", not a regular file"};
    }
    const std::string journal = database_path + ROLLBACK_JOURNAL;
    if (::lstat(journal.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return SideFileProblem{journal, "is " + kind_of(info.st_mode) + ", not a regular file"};
        }
        return SideFileProblem{
            journal,
            "is a rollback journal, which a maintenance database never has: it belongs to "
            "another program or another database, and applying it would damage the file"};
    }
    return std::nullopt;
}

// realpath with a null buffer allocates its result, which the unique_ptr releases with free. It
// fails for a path that does not exist, in which case the path itself is returned.
std::string resolved_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace kv::storage
