#include "storage/stale_side_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "storage/file_placement.h"
#include "storage/lock_file.h"

namespace kv::storage {
namespace {

constexpr const char* STALE_SUFFIXES[] = {"-wal", "-shm", "-journal"};
constexpr const char* LOCK_SUFFIX = "-lock";

// The byte of the shared index that every SQLite connection with the log open holds a shared
// lock on for as long as it is connected (the unix file system layer's "DMS" byte).
constexpr off_t SHARED_INDEX_IN_USE_BYTE = 128;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether another open file description holds a lock (of the kind F_GETLK command looks for)
// that conflicts with an exclusive lock on the byte at offset of the file at path. A file that
// is missing or cannot be opened shows nothing.
bool byte_is_held(const std::string& path, int command, off_t offset) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = offset;
    probe.l_len = 1;
    const bool held = ::fcntl(descriptor, command, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

// Whether a program may still be using the side files of name: one of ours holds the opener
// lock, or an SQLite connection holds the shared index open.
bool may_be_in_use(const std::string& name) {
    return byte_is_held(name + LOCK_SUFFIX, F_OFD_GETLK, OPENER_LOCK_OFFSET) ||
           byte_is_held(name + "-shm", F_GETLK, SHARED_INDEX_IN_USE_BYTE);
}

std::string moment_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Moves path aside under path.stale-MOMENT (or -2, -3, ...): the new name, or the errno value.
int move_aside(const std::string& path, const std::string& moment, std::string& moved_to) {
    for (int attempt = 1; attempt < 100; ++attempt) {
        moved_to = path + ".stale-" + moment + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        const int error = place_without_replacing(path, moved_to);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

}  // namespace

platform::Result<platform::Notes> set_aside_stale_side_files(const std::string& name) {
    std::vector<std::string> present;
    for (const char* suffix : STALE_SUFFIXES) {
        if (exists(name + suffix)) present.push_back(name + suffix);
    }
    platform::Notes moved;
    if (present.empty()) return platform::Result<platform::Notes>::success(moved);
    if (may_be_in_use(name)) {
        return platform::Status::in_use(
            present.front() + " lies beside " + name +
            ", which does not exist, and a program still has it open (the file was removed or "
            "moved away while in use): a new " +
            name +
            " would receive that program's changes. "
            "Try again when that program is done");
    }
    const std::string moment = moment_now();
    for (const std::string& path : present) {
        std::string moved_to;
        if (const int error = move_aside(path, moment, moved_to)) {
            return platform::Status::failed("cannot move " + path + " aside (it lies beside " +
                                                name +
                                                ", which does not exist, and would be applied "
                                                "to a new file): " +
                                                std::strerror(error),
                                            error);
        }
        moved.push_back(path + " was left beside the missing " + name + " and was moved aside as " +
                        moved_to +
                        ", so that it cannot be applied to the new file; it may hold the last "
                        "changes of the file that was there");
    }
    return platform::Result<platform::Notes>::success(moved);
}

}  // namespace kv::storage
